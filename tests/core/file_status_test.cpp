#include "file_bytes.h"
#include "os/file_system.h"
#include "os/folder_entries.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <set>
#include <string>

namespace quorvel {
namespace {

using support::Pattern;
using support::TempDir;
using support::WriteBytes;

// Two names, and whether they lead to one file: what every "is the input
// the output" check relies on.
struct NamesCase {
    std::string label;
    // Makes "second" beside the existing "first".
    std::function<void(const TempDir& dir)> makeSecond;
    bool sameFile;
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.label; }

class TwoNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(TwoNamesTest, IdentityTellsWhetherTheyAreOneFile)
{
    TempDir dir;
    WriteBytes(dir / "first", Pattern(100));
    GetParam().makeSecond(dir);

    const auto first = StatPath(dir / "first");
    const auto second = StatPath(dir / "second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(SameFile(first->identity, second->identity), GetParam().sameFile);
    EXPECT_EQ(SameFile(*first, *second), GetParam().sameFile);
    // What an open file reports is the same identity as its name's.
    const File opened = File::OpenForReading(dir / "second");
    EXPECT_TRUE(SameFile(opened.OpenedStatus(), *second));
    EXPECT_EQ(SameFile(opened.OpenedStatus(), *first), GetParam().sameFile);
}

INSTANTIATE_TEST_SUITE_P(
    Links, TwoNamesTest,
    ::testing::Values(
        NamesCase{"HardLink",
                  [](const TempDir& dir) { ASSERT_EQ(::link((dir / "first").c_str(), (dir / "second").c_str()), 0); },
                  true},
        NamesCase{"SymbolicLink",
                  [](const TempDir& dir) { ASSERT_EQ(::symlink("first", (dir / "second").c_str()), 0); }, true},
        NamesCase{"LinkToALink",
                  [](const TempDir& dir) {
                      ASSERT_EQ(::symlink("first", (dir / "middle").c_str()), 0);
                      ASSERT_EQ(::symlink("middle", (dir / "second").c_str()), 0);
                  },
                  true},
        // Same content, same size, made a moment apart: only the identity
        // tells them apart.
        NamesCase{"CopyOfIt", [](const TempDir& dir) { WriteBytes(dir / "second", Pattern(100)); }, false}),
    [](const auto& info) { return info.param.label; });

TEST(FileStatusTest, LinkStatusReportsTheLinkItselfAndStatPathItsTarget)
{
    TempDir dir;
    WriteBytes(dir / "target", Pattern(10));
    ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

    const auto link = LinkStatus(dir / "link");
    const auto target = StatPath(dir / "link");
    ASSERT_TRUE(link && target);
    EXPECT_EQ(link->kind, FileKind::Link);
    EXPECT_EQ(target->kind, FileKind::Regular);
    EXPECT_EQ(target->size, 10u);
    EXPECT_FALSE(SameFile(*link, *target));

    // A link to nothing stands as a link, and leads nowhere, with why.
    EXPECT_TRUE(LinkStatus(dir / "dangling"));
    int error = 0;
    EXPECT_FALSE(StatPath(dir / "dangling", &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(FileStatusTest, ReportsKindSizeAndPermissionsAsStatDoes)
{
    TempDir dir;
    WriteBytes(dir / "file", Pattern(1234));
    ASSERT_EQ(::chmod((dir / "file").c_str(), 0640), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const auto file = StatPath(dir / "file");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, FileKind::Regular);
    EXPECT_EQ(file->size, 1234u);
    EXPECT_EQ(file->permissions, 0640u);
    EXPECT_EQ(file->links, 1u);
    EXPECT_EQ(StatPath(dir / "folder")->kind, FileKind::Folder);
    EXPECT_EQ(StatPath(dir / "pipe")->kind, FileKind::Pipe);
    EXPECT_EQ(StatPath("/dev/null")->kind, FileKind::Other);
}

// A file put in the place of another under its name (as an editor saving,
// or a second split, does) must not pass for the one hashed before.
TEST(FileStatusTest, FileReplacedUnderItsNameChangesTheFingerprint)
{
    TempDir dir;
    WriteBytes(dir / "piece", Pattern(100, 1));
    WriteBytes(dir / "replacement", Pattern(100, 1));
    // Held open, the first keeps its inode, which the second cannot reuse.
    const File before = File::OpenForReading(dir / "piece");
    const std::uint64_t seen = FileFingerprint(*StatPath(dir / "piece"));
    EXPECT_EQ(FileFingerprint(before.Status()), seen);

    ASSERT_EQ(::rename((dir / "replacement").c_str(), (dir / "piece").c_str()), 0);
    EXPECT_NE(FileFingerprint(*StatPath(dir / "piece")), seen);
    // The one held open lost its only name, which changes it too.
    EXPECT_EQ(before.Status().links, 0u);
    EXPECT_NE(FileFingerprint(before.Status()), seen);
}

TEST(FileStatusTest, RemoveFileKeepsTheErrorForTheCallerToJudge)
{
    TempDir dir;
    WriteBytes(dir / "file", Pattern(1));
    EXPECT_EQ(RemoveFile(dir / "file"), 0);
    EXPECT_FALSE(StatPath(dir / "file"));
    EXPECT_EQ(RemoveFile(dir / "file"), ENOENT);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_EQ(RemoveFile(dir / "folder"), EISDIR);
}

TEST(FolderEntriesTest, ListsEveryNameAndTellsAMissingFolder)
{
    TempDir dir;
    WriteBytes(dir / "a", Pattern(1));
    WriteBytes(dir / "b", Pattern(1));
    std::set<std::string> names;
    FolderEntries entries(dir.root());
    ASSERT_TRUE(entries.Opened());
    while (const char* name = entries.Next()) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));
    EXPECT_EQ(entries.error(), 0);

    FolderEntries missing(dir / "missing");
    EXPECT_FALSE(missing.Opened());
    EXPECT_EQ(missing.Next(), nullptr);
    EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace quorvel
