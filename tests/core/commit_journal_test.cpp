// A split's commit journal: its bytes read back as written and as nothing
// when cut short or changed, and its states replayed alone, from a private
// folder laid out by hand as a split killed after some of its renames would
// leave it: pending is undone, committing is finished, a folder without a
// journal that reads back whole is never touched, and a file that is no
// longer what the journal recorded is left alone, named, with the folder
// kept.

#include "file_bytes.h"
#include "formats/commit_journal.h"
#include "formats/file_names.h"
#include "operations.h"
#include "os/errors.h"
#include "os/folders.h"
#include "set/split_commit.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>

namespace quorvel {
namespace {

using support::Bytes;
using support::Pattern;
using support::ReadBytes;
using support::RegularFilesIn;
using support::TempDir;
using support::WriteBytes;
using ::testing::HasSubstr;

constexpr std::int32_t kPiece = 16 << 10;

TEST(CommitJournalTest, ReadsBackWhatWasWrittenAndNothingElse)
{
    CommitJournal journal{CommitJournal::State::Committing, "a b%\n\xC3\xA9.bin", {}};
    journal.renames.push_back({CommitJournal::Step::SetAside, "a b%\n\xC3\xA9.bin.tem", {{7, 8}, 9}});
    journal.renames.push_back({CommitJournal::Step::MoveIn, "a b%\n\xC3\xA9.bin.000", {{1, 2}, 3}});
    const std::string bytes = EncodeJournal(journal);
    const auto read = DecodeJournal(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->state, journal.state);
    EXPECT_EQ(read->fileName, journal.fileName);
    ASSERT_EQ(read->renames.size(), 2u);
    EXPECT_EQ(read->renames[0].step, CommitJournal::Step::SetAside);
    EXPECT_EQ(read->renames[1].name, journal.renames[1].name);
    EXPECT_EQ(read->renames[1].mark.size, 3u);
    EXPECT_EQ(read->renames[1].mark.identity.file, 2u);

    // Cut short anywhere, or a byte changed: no journal.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(DecodeJournal(bytes.substr(0, length))) << "cut at " << length;
    std::string changed = bytes;
    changed[changed.find("committing")] = 'C';
    EXPECT_FALSE(DecodeJournal(changed));
}

// A journal whose digest is right (anyone can compute one) but that names a
// file outside its set, or a path, is none: replaying it must never reach a
// file that is not its set's.
TEST(CommitJournalTest, NamesThatLeaveTheFolderMakeNoJournal)
{
    for (const std::string name :
         {"../x", "sub/x", "..", ".", "", "a\\b", "precious.txt", "f.000/../x", ".quorvel-journal"}) {
        CommitJournal journal{CommitJournal::State::Committing, "f", {}};
        journal.renames.push_back({CommitJournal::Step::MoveIn, name, {}});
        EXPECT_FALSE(DecodeJournal(EncodeJournal(journal))) << name;
    }
}

enum class Journal { Pending, Committing, Missing, Damaged };
enum class Tamper { None, UsersFileWhereAnEarlierOneStood };

struct ReplayCase {
    const char* name;
    Journal journal;
    std::size_t made;  // renames made before the kill (SIZE_MAX: all)
    Tamper tamper;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class JournalReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(JournalReplayTest, SettlingFollowsTheJournalAlone)
{
    const ReplayCase& c = GetParam();
    TempDir dir;
    std::string failure;
    WriteBytes(dir / "f", Pattern(20 * kPiece, 1));
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, {true, false})) << failure;
    const auto earlier = RegularFilesIn(dir.root());
    // The new set, with fewer pieces, split elsewhere and staged in a
    // private folder.
    const std::string made = dir / "new/";
    std::filesystem::create_directory(made);
    WriteBytes(made + "f", Pattern(12 * kPiece, 2));
    ASSERT_TRUE(Module1::SplitFile(made + "f", 0, failure, kPiece, {}, {true, false})) << failure;
    const CommitPlace place{dir.root() + "/", dir / ".quorvel-split-Ab12Cd"};
    std::filesystem::create_directory(place.staging);
    std::vector<std::string> moving;
    for (const auto& entry : std::filesystem::directory_iterator(made)) {
        const std::string name = entry.path().filename().string();
        if (name == "f") continue;
        std::filesystem::rename(entry.path(), place.Inside(name));
        moving.push_back(name);
    }
    std::filesystem::remove_all(made);
    // The template moves in last.
    std::stable_partition(moving.begin(), moving.end(), [](const std::string& name) { return name != "f.tem"; });

    CommitJournal journal{CommitJournal::State::Committing, "f", {}};
    auto newSet = earlier;
    for (const auto& [name, bytes] : earlier) {
        if (name.rfind("f.", 0) != 0) continue;
        journal.renames.push_back({CommitJournal::Step::SetAside, name, FileMark::Of(*LinkStatus(dir / name))});
        newSet.erase(name);
    }
    for (const auto& name : moving) {
        journal.renames.push_back({CommitJournal::Step::MoveIn, name, FileMark::Of(*LinkStatus(place.Inside(name)))});
        newSet[name] = ReadBytes(place.Inside(name));
    }
    CommitJournal done = journal;
    done.renames.resize(std::min(c.made, journal.renames.size()));
    FinishRenames(place, done, false);
    if (c.journal != Journal::Committing) journal.state = CommitJournal::State::Pending;
    if (c.journal != Journal::Missing) WriteJournal(place, journal, false);
    if (c.journal == Journal::Damaged) {
        Bytes bytes = ReadBytes(place.Inside(kJournalName));
        bytes[bytes.size() / 2] ^= 1;
        WriteBytes(place.Inside(kJournalName), bytes);
    }
    if (c.tamper == Tamper::UsersFileWhereAnEarlierOneStood) WriteBytes(dir / "f.002", Pattern(77, 9));
    const auto before = RegularFilesIn(dir.root());
    const auto staged = dir.Listing();

    const auto said = SettleInterruptedSplits(dir.root() + "/");
    const auto now = RegularFilesIn(dir.root());
    switch (c.journal) {
    case Journal::Missing:
    case Journal::Damaged:
        EXPECT_THAT(said, ::testing::IsEmpty());
        EXPECT_EQ(dir.Listing(), staged) << "a folder that is not ours was touched";
        EXPECT_EQ(now, before);
        break;
    case Journal::Pending:
        EXPECT_EQ(now, earlier);
        EXPECT_FALSE(support::Exists(place.staging));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_THAT(said[0], HasSubstr("was undone: the set is as it was before it"));
        break;
    case Journal::Committing:
        if (c.tamper == Tamper::UsersFileWhereAnEarlierOneStood) {
            EXPECT_EQ(now, before) << "a replay that cannot finish made renames before it stopped";
            EXPECT_TRUE(support::Exists(place.Inside(kJournalName)));
            ASSERT_EQ(said.size(), 1u);
            EXPECT_THAT(said[0], HasSubstr("could not be finished"));
            EXPECT_THAT(said[0], HasSubstr(Quoted(dir / "f.002")));
            break;
        }
        EXPECT_EQ(now, newSet);
        EXPECT_FALSE(support::Exists(place.staging));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_THAT(said[0], HasSubstr("was finished: the set is the new one"));
        break;
    }
}

constexpr std::size_t kAll = SIZE_MAX;

INSTANTIATE_TEST_SUITE_P(
    States, JournalReplayTest,
    ::testing::Values(ReplayCase{"PendingBeforeAnyRename", Journal::Pending, 0, Tamper::None},
                      ReplayCase{"PendingHalfUndone", Journal::Pending, 20, Tamper::None},
                      ReplayCase{"PendingWithEveryRenameMade", Journal::Pending, kAll, Tamper::None},
                      ReplayCase{"CommittingBeforeAnyRename", Journal::Committing, 0, Tamper::None},
                      ReplayCase{"CommittingAsItSetEarlierFilesAside", Journal::Committing, 5, Tamper::None},
                      ReplayCase{"CommittingAsItMovedNewFilesIn", Journal::Committing, 30, Tamper::None},
                      ReplayCase{"CommittingWithEveryRenameMade", Journal::Committing, kAll, Tamper::None},
                      ReplayCase{"CommittingOverAUsersFile", Journal::Committing, 0,
                                 Tamper::UsersFileWhereAnEarlierOneStood},
                      ReplayCase{"NoJournal", Journal::Missing, 5, Tamper::None},
                      ReplayCase{"DamagedJournal", Journal::Damaged, 5, Tamper::None}),
    [](const auto& info) { return std::string(info.param.name); });

// A private folder that a running split still holds is that split's: a
// split beside it leaves the folder and all it holds alone, and settles it
// only once it is given up.
TEST(HeldFolderTest, AFolderAnotherSplitHoldsIsLeftAlone)
{
    TempDir dir;
    const CommitPlace running{dir.root() + "/", dir / ".quorvel-split-Zz99Zz"};
    std::filesystem::create_directory(running.staging);
    WriteBytes(running.Inside("f.001"), Pattern(100, 9));
    WriteBytes(running.Inside("f.tem"), Pattern(30, 7));
    FolderClaim claim(running.staging);
    ASSERT_TRUE(claim.Held());
    WriteJournal(running, CommitJournal{CommitJournal::State::Pending, "f", {}}, false);

    std::string failure;
    WriteBytes(dir / "other", Pattern(3 * kPiece, 2));
    ASSERT_TRUE(Module1::SplitFile(dir / "other", 0, failure, kPiece)) << failure;
    EXPECT_EQ(ReadBytes(running.Inside("f.001")), Pattern(100, 9));
    EXPECT_EQ(ReadBytes(running.Inside("f.tem")), Pattern(30, 7));

    claim.Release();
    ASSERT_TRUE(Module1::SplitFile(dir / "other", 0, failure, kPiece)) << failure;
    EXPECT_FALSE(std::filesystem::exists(running.staging));
    EXPECT_FALSE(support::Exists(dir / "f.001"));
}

// A private folder that cannot be read (its journal is a folder) is named,
// and the killed split beside it is settled all the same.
TEST(HeldFolderTest, AnUnreadableFolderDoesNotStopTheOthers)
{
    TempDir dir;
    const CommitPlace broken{dir.root() + "/", dir / ".quorvel-split-Aa11Aa"};
    std::filesystem::create_directories(broken.Inside(kJournalName));
    const CommitPlace killed{dir.root() + "/", dir / ".quorvel-split-Bb22Bb"};
    std::filesystem::create_directory(killed.staging);
    WriteBytes(killed.Inside("f.000"), Pattern(100, 9));
    WriteJournal(killed, CommitJournal{CommitJournal::State::Pending, "f", {}}, false);

    const auto said = SettleInterruptedSplits(dir.root() + "/");
    EXPECT_FALSE(support::Exists(killed.staging));
    EXPECT_TRUE(support::Exists(broken.Inside(kJournalName)));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_THAT(said[0] + said[1], HasSubstr(Quoted(broken.staging) + " could not be looked at"));
}

// A folder only named like a private one, holding what one would, but no
// split's journal: no split touches it.
TEST(HeldFolderTest, AFolderWithoutAJournalIsNeverTouched)
{
    TempDir dir;
    const std::string photos = dir / ".quorvel-split-photos";
    std::filesystem::create_directory(photos);
    WriteBytes(photos + "/holiday.jpg", Pattern(100, 8));
    WriteBytes(photos + "/f.tem", Pattern(30, 7));
    WriteBytes(photos + "/f.000.earlier", Pattern(100, 9));
    std::string failure;
    WriteBytes(dir / "f", Pattern(3 * kPiece, 2));
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece)) << failure;
    EXPECT_EQ(ReadBytes(photos + "/holiday.jpg"), Pattern(100, 8));
    EXPECT_EQ(ReadBytes(photos + "/f.000.earlier"), Pattern(100, 9));
    EXPECT_EQ(ReadBytes(photos + "/f.tem"), Pattern(30, 7));
    EXPECT_FALSE(support::Exists(dir / "f.000.earlier"));
}

}  // namespace
}  // namespace quorvel
