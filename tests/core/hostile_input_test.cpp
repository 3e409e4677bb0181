// Inputs made to hurt: absurd counts, lying headers, strange and long
// names, and two glues racing for one output.

#include "file_bytes.h"
#include "formats/file_names.h"
#include "formats/template_format.h"
#include "operations.h"
#include "temp_dir.h"
#include "template_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <thread>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using support::WriteTemplateFile;
using ::testing::HasSubstr;

TEST(HostileInputTest, MostPiecesRecordedButFewThere)
{
    TempDir dir;
    for (int k = 0; k < 3; ++k) WriteBytes(PieceName(dir / "f", k), PieceFileBytes(Pattern(10)));
    WriteTemplateFile(dir / "f.tem", {0, dir / "f", 32767, 0});
    const auto before = dir.Listing();
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(dir / "f.tem", dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr(dir / "f.003"));
    EXPECT_EQ(dir.Listing(), before);
}

TEST(HostileInputTest, PieceClaimingFourGigabytesInTwentyBytes)
{
    TempDir dir;
    WriteBytes(dir / "f.000", PieceFileBytes(Pattern(10)));
    WriteBytes(dir / "f.001", {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    WriteTemplateFile(dir / "f.tem", {20, dir / "f", 2, 0});
    const auto before = dir.Listing();
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(dir / "f.tem", dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("\"" + dir / "f.001" +
                                   "\": it is 20 bytes long, but its header gives 4294967295 data bytes"));
    EXPECT_EQ(dir.Listing(), before);
}

// How a name over the limit is refused: its length in bytes against
// NAME_MAX, or on Windows in UTF-16 units against Windows' own limit.
#if defined(_WIN32)
constexpr const char* kNameUnits = "characters long (UTF-16)";
constexpr const char* kOverTheLimit = "over Windows' limit of 255";
#else
constexpr const char* kNameUnits = "bytes long";
constexpr const char* kOverTheLimit = "over the file-name limit (NAME_MAX) of 255 bytes";
#endif

#if !defined(_WIN32)  // POSIX only: Windows' names are UTF-16, which these bytes are not
// Names are bytes, not text: whatever the file system takes must round-trip.
TEST(HostileInputTest, NonUtf8NamesRoundTrip)
{
    TempDir dir;
    const std::string source = dir / std::string("\xff\xfe bad \x80.bin");
    const Bytes content = Pattern(777);
    WriteBytes(source, content);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, 100)) << failure;
    const Bytes tem = ReadBytes(TemplateName(source));
    EXPECT_EQ(DecodeTemplate(tem.data(), tem.size(), "t").SourcePath, source);
    const std::string output = dir / std::string("out\xc3\x28");
    ASSERT_TRUE(Module1::GlueFile(TemplateName(source), output, failure)) << failure;
    EXPECT_EQ(ReadBytes(output), content);
}
#endif

// Folders of 250-byte names, nested until the whole path is `length` bytes.
std::string DeepPath(const TempDir& dir, std::size_t length)
{
    std::string path = dir.root();
    while (path.size() + 251 < length) {
        path += "/" + std::string(250, 'd');
        fs::create_directory(path);
    }
    return path + "/" + std::string(length - path.size() - 1, 'f');
}

TEST(HostileInputTest, LongestPathsThatFitRoundTrip)
{
    TempDir dir;
    const std::string source = DeepPath(dir, 4000);  // leaves room for ".000" and the temporary name
    ASSERT_EQ(source.size(), 4000u);
    const Bytes content = Pattern(350);
    WriteBytes(source, content);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, 100)) << failure;
    ASSERT_TRUE(Module1::GlueFile(TemplateName(source), source, failure)) << failure;
    EXPECT_EQ(ReadBytes(source), content);
}

#if !defined(_WIN32)  // POSIX only: PATH_MAX; Windows' limit is 32767 UTF-16 units
TEST(HostileInputTest, PathOfFourThousandNinetySixBytesIsRefusedClearly)
{
    TempDir dir;
    const std::string path = DeepPath(dir, 4096);
    const auto before = dir.Listing();
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(path, 0, failure, 100));
    EXPECT_THAT(failure, HasSubstr("File name too long"));

    // A template may record such a path too.
    WriteTemplateFile(dir / "t.tem", {350, path, 4, 0});
    failure.clear();
    EXPECT_FALSE(Module1::GlueFile(dir / "t.tem", dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("File name too long"));
    EXPECT_FALSE(fs::exists(dir / "out"));
}
#endif

// Temporary names are short whatever the final name, so every name the file
// system takes can be written; a piece or template name it cannot take is
// refused before anything is written, naming the limit, and a checksum file
// it cannot take is left out.
struct NameLengthCase {
    const char* name;
    std::size_t sourceName;  // bytes in the split file's own name
    bool checksums;
    const char* refusal;  // empty: splits and glues
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const NameLengthCase& c, std::ostream* os) { *os << c.name; }

class NameLengthTest : public ::testing::TestWithParam<NameLengthCase> {};

TEST_P(NameLengthTest, FitsOrIsRefusedUpFront)
{
    const NameLengthCase& c = GetParam();
    TempDir dir;
    const std::string source = dir / std::string(c.sourceName, 'n');
    const Bytes content = Pattern(350);
    WriteBytes(source, content);
    const auto before = dir.Listing();
    Module1::SplitOptions options;
    options.writeChecksums = c.checksums;
    std::string failure;
    const bool done = Module1::SplitFile(source, 0, failure, 100, {}, options);
    if (*c.refusal) {
        EXPECT_FALSE(done);
        EXPECT_THAT(failure, HasSubstr(std::string(c.refusal) + kNameUnits));
        EXPECT_THAT(failure, HasSubstr(kOverTheLimit));
        EXPECT_EQ(dir.Listing(), before);
        return;
    }
    ASSERT_TRUE(done) << failure;
    // The longest output name there can be, over an existing file.
    const std::string output = dir / std::string(255, 'o');
    WriteBytes(output, {1, 2, 3});
    ASSERT_TRUE(Module1::GlueFile(TemplateName(source), output, failure)) << failure;
    EXPECT_EQ(ReadBytes(output), content);
}

INSTANTIATE_TEST_SUITE_P(Names, NameLengthTest,
                         ::testing::Values(NameLengthCase{"ChecksumFileAtTheLimit", 248, true, ""},
                                           NameLengthCase{"TemplateAtTheLimit", 251, false, ""},
                                           NameLengthCase{"ChecksumFileOverTheLimitIsLeftOut", 249, true, ""},
                                           NameLengthCase{"TemplateAtTheLimitWithoutRoomForChecksums", 251, true, ""},
                                           NameLengthCase{"PiecesOverTheLimit", 252, false,
                                                          ".000\": its name is 256 "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInputTest, GlueOutputNameOverTheLimitIsRefused)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(250));
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, 100)) << failure;
    const auto before = dir.Listing();
    EXPECT_FALSE(Module1::GlueFile(dir / "f.tem", dir / std::string(256, 'o'), failure));
    EXPECT_THAT(failure, HasSubstr(kOverTheLimit));
    EXPECT_EQ(dir.Listing(), before);
}

// A recorded path is shown in messages; whatever bytes it holds must not
// reach a terminal or a message box as control characters.
struct CraftedPathCase {
    const char* name;
    std::string recorded;
    const char* shown;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const CraftedPathCase& c, std::ostream* os) { *os << c.name; }

class CraftedPathTest : public ::testing::TestWithParam<CraftedPathCase> {};

TEST_P(CraftedPathTest, IsRefusedWithItsControlsEscaped)
{
    TempDir dir;
    const std::string recorded = dir / GetParam().recorded;
    WriteTemplateFile(dir / "t.tem", {350, recorded, 3, 0});
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(dir / "t.tem", dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr(GetParam().shown));
    for (const unsigned char c : failure) EXPECT_GE(c, 0x20) << "a control byte in: " << failure;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CraftedPathTest,
    ::testing::Values(CraftedPathCase{"ClearsTheScreen", "x\x1b[2J", "x\\x1b[2J.000"},
                      CraftedPathCase{"SetsTheTitle", "x\x1b]0;owned\x07", "x\\x1b]0;owned\\x07.000"},
                      CraftedPathCase{"FakesASuccessLine", "x\nYour File has been Glued\n",
                                      "x\\nYour File has been Glued\\n.000"},
                      CraftedPathCase{"EightBitControl",
                                      "x\xc2\x9b"
                                      "2J",
                                      "x\\u009b2J.000"},
                      // All pieces would name one file, glued three times.
                      CraftedPathCase{"HoldsANul", std::string("real\0", 5), "is damaged: its recorded path"}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)  // POSIX only: RLIMIT_NOFILE; Windows sets no such limit
// A caller that already holds many descriptors: the glue must not run out.
TEST(HostileInputTest, GlueWithFewDescriptorsLeft)
{
    TempDir dir;
    const Bytes content = Pattern(931 * 10 + 3);
    WriteBytes(dir / "f", content);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, 10, {}, {false, false})) << failure;

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int i = 0; i < 100; ++i) held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const bool done = Module1::GlueFile(dir / "f.tem", dir / "out", failure);
    for (int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(done) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
}
#endif

// Each glue builds its output aside and renames it into place, so however
// two of them interleave, the output is always one whole result.
TEST(HostileInputTest, TwoGluesToOneOutputNeverMix)
{
    TempDir dir;
    const Bytes first = Pattern(3 << 20, 21), second = Pattern(3 << 20, 22);
    WriteBytes(dir / "a", first);
    WriteBytes(dir / "b", second);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "a", 0, failure, 100000)) << failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "b", 0, failure, 100000)) << failure;

    for (int round = 0; round < 10; ++round) {
        bool doneA = false, doneB = false;
        std::string failureA, failureB;
        std::thread a([&] { doneA = Module1::GlueFile(dir / "a.tem", dir / "out", failureA); });
        std::thread b([&] { doneB = Module1::GlueFile(dir / "b.tem", dir / "out", failureB); });
        a.join();
        b.join();
        ASSERT_TRUE(doneA) << failureA;
        ASSERT_TRUE(doneB) << failureB;
        const Bytes out = ReadBytes(dir / "out");
        ASSERT_TRUE(out == first || out == second) << "round " << round << ": a mixed file";
    }
    for (const auto& name : dir.Listing()) EXPECT_THAT(name, ::testing::Not(HasSubstr(".quorvel-")));
}

}  // namespace
}  // namespace quorvel
