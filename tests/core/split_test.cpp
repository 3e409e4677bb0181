#include "file_bytes.h"
#include "formats/file_names.h"
#include "formats/template_format.h"
#include "operations.h"
#include "os/file_system.h"
#include "program.h"
#include "temp_dir.h"
#include "template_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace quorvel {
namespace {

using support::Bytes;
using support::Exists;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::Slice;
using support::TempDir;
using support::TemplateOnDisk;
using support::WriteBytes;
using ::testing::HasSubstr;

constexpr std::int32_t kSmallPiece = 100;

struct BoundaryCase {
    const char* name;
    std::size_t length;
    std::vector<std::size_t> pieceSizes;  // empty: refused as too small
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class SplitBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(SplitBoundaryTest, WritesExactlyThePiecesOfTheLength)
{
    TempDir dir;
    const std::string source = dir / "data.bin";
    const Bytes content = Pattern(GetParam().length);
    WriteBytes(source, content);
    std::string failure;

    const bool done = Module1::SplitFile(source, 0, failure, kSmallPiece);

    const auto& sizes = GetParam().pieceSizes;
    if (sizes.empty()) {
        EXPECT_FALSE(done);
        EXPECT_EQ(failure, "File Is Too Small");
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"data.bin"});
        return;
    }
    ASSERT_TRUE(done) << failure;
    EXPECT_EQ(failure, "");
    std::size_t offset = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(ReadBytes(PieceName(source, k)), PieceFileBytes(Slice(content, offset, sizes[k]))) << k;
        offset += sizes[k];
    }
    EXPECT_FALSE(Exists(PieceName(source, sizes.size())));
    const TemplateHeader header = TemplateOnDisk(TemplateName(source));
    EXPECT_EQ(header.SourceLength, static_cast<std::int32_t>(GetParam().length));
    EXPECT_EQ(header.SourcePath, source);
    EXPECT_EQ(header.PieceCount, static_cast<std::int16_t>(sizes.size()));
    EXPECT_EQ(header.FirstNumber, 0);
    // The file, its pieces, one recovery file, the checksum file and the template.
    EXPECT_EQ(dir.Listing().size(), sizes.size() + 4) << "stray files left behind";
}

INSTANTIATE_TEST_SUITE_P(Lengths, SplitBoundaryTest,
                         ::testing::Values(BoundaryCase{"OneByte", 1, {}}, BoundaryCase{"OnePiece", 100, {}},
                                           BoundaryCase{"OneOverAPiece", 101, {}},
                                           BoundaryCase{"TwoOverAPiece", 102, {100, 2}},
                                           BoundaryCase{"TwoPieces", 200, {100, 100}},
                                           BoundaryCase{"OneUnderThree", 299, {100, 100, 99}},
                                           BoundaryCase{"TwoAndAHalf", 250, {100, 100, 50}},
                                           BoundaryCase{"ThreeAndAHalf", 350, {100, 100, 100, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitTest, WindowPieceSizeOnTheSmallestFileItAccepts)
{
    TempDir dir;
    const std::string source = dir / "f";
    const Bytes content = Pattern(1350002);
    WriteBytes(source, content);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(source, Module1::kFirstNumber, failure, Module1::kPieceSize)) << failure;
    EXPECT_EQ(ReadBytes(source + ".000").size(), 1350014u);
    EXPECT_EQ(ReadBytes(source + ".001"), PieceFileBytes(Slice(content, 1350000, 2)));
    EXPECT_TRUE(Exists(source + ".tem"));
}

TEST(SplitTest, FirstNumberNamesThePieces)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(250));
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 998, failure, kSmallPiece)) << failure;
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"f", "f.998", "f.999", "f.1000", "f.rec000", "f.sha256", "f.tem"}));
    EXPECT_EQ(TemplateOnDisk(dir / "f.tem").FirstNumber, 998);
}

TEST(SplitTest, SplittingTwiceOverwritesWithTheSameFiles)
{
    TempDir dir;
    const std::string source = dir / "f";
    WriteBytes(source, Pattern(250));
    // Leftovers of an earlier, different split of this file, longer than
    // the new files.
    WriteBytes(source + ".002", Pattern(5000, 9));
    support::WriteTemplateFile(source + ".tem", {5000, source, 9, 0});
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, kSmallPiece)) << failure;
    std::vector<Bytes> first;
    for (const char* suffix : {".000", ".001", ".002", ".tem"}) first.push_back(ReadBytes(source + suffix));
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, kSmallPiece)) << failure;
    std::size_t i = 0;
    for (const char* suffix : {".000", ".001", ".002", ".tem"}) EXPECT_EQ(ReadBytes(source + suffix), first[i++]);
    EXPECT_EQ(first[2].size(), 50u + 14u) << "old tail kept";
    EXPECT_EQ(first[3].size(), source.size() + 12u) << "old tail kept";
}

// A re-split that can see it will fail (here a piece name is a folder)
// refuses before it writes or removes anything, so the earlier set stays
// whole and keeps gluing.
TEST(SplitTest, ReSplitRefusedBeforeWritingLeavesTheEarlierSetWhole)
{
    TempDir dir;
    const Bytes original = Pattern(250);
    WriteBytes(dir / "f", original);
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kSmallPiece)) << failure;
    const Bytes oldTemplate = ReadBytes(dir / "f.tem");
    std::filesystem::create_directory(dir / "f.003");
    WriteBytes(dir / "f", Pattern(350, 2));
    EXPECT_FALSE(Module1::SplitFile(dir / "f", 0, failure, kSmallPiece));
    EXPECT_THAT(failure, HasSubstr("f.003"));
    EXPECT_THAT(failure, HasSubstr("Is a directory"));
    EXPECT_EQ(ReadBytes(dir / "f.tem"), oldTemplate);
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), original);
}

// What stands under FILE.tem and FILE.sha256 before a split: only the
// template and checksum file of an earlier split of the same file may be
// replaced (or, without checksums, removed); anything else is the user's,
// and the split is refused before it writes or removes anything.
struct SideFileCase {
    const char* name;
    const char* suffix;  // the side file made before the split
    std::function<void(const TempDir&)> make;
    bool checksums;       // the split's own option
    const char* refusal;  // "" when the split must go ahead
};

void PrintTo(const SideFileCase& c, std::ostream* os) { *os << c.name; }

std::string HexOf(char digit) { return std::string(64, digit); }
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An earlier split of the same file with another piece size, so another
// number of pieces than the split under test.
void EarlierSplit(const TempDir& dir, bool checksums)
{
    std::string failure;
    Module1::SplitOptions options;
    options.writeChecksums = checksums;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 3, failure, 60, {}, options)) << failure;
}

class SideFileTest : public ::testing::TestWithParam<SideFileCase> {};

TEST_P(SideFileTest, OnlyAnEarlierSplitsFilesAreReplaced)
{
    const SideFileCase& c = GetParam();
    TempDir dir;
    const Bytes content = Pattern(250);
    WriteBytes(dir / "f", content);
    c.make(dir);
    const auto before = dir.Listing();
    const std::string side = dir / (std::string("f") + c.suffix);
    const Bytes sideBytes = std::filesystem::is_regular_file(side) ? ReadBytes(side) : Bytes();

    Module1::SplitOptions options;
    options.writeChecksums = c.checksums;
    std::string failure;
    const bool done = Module1::SplitFile(dir / "f", 0, failure, kSmallPiece, {}, options);

    if (*c.refusal) {
        EXPECT_FALSE(done);
        EXPECT_THAT(failure, HasSubstr("\"" + side + "\""));
        EXPECT_THAT(failure, HasSubstr(c.refusal));
        EXPECT_EQ(dir.Listing(), before) << "a refused split writes and removes nothing";
        if (!sideBytes.empty()) {
            EXPECT_EQ(ReadBytes(side), sideBytes);
        }
        return;
    }
    ASSERT_TRUE(done) << failure;
    EXPECT_EQ(Exists(dir / "f.sha256"), c.checksums) << "a stale checksum file would fail every glue";
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
}

const std::vector<SideFileCase> kSideFileCases = {
    SideFileCase{"EarlierSetWithMorePieces", ".sha256", [](const TempDir& d) { EarlierSplit(d, true); }, true, ""},
    SideFileCase{"EarlierSetSplitNowWithoutChecksums", ".sha256", [](const TempDir& d) { EarlierSplit(d, true); },
                 false, ""},
    SideFileCase{"EarlierTemplateAlone", ".tem", [](const TempDir& d) { EarlierSplit(d, false); }, true, ""},
    SideFileCase{"DownloadsChecksumFile", ".sha256",
                 [](const TempDir& d) { WriteBytes(d / "f.sha256", BytesOf(HexOf('a') + "  f\n")); }, true,
                 "it names none of the file's pieces"},
    SideFileCase{"DownloadsChecksumFileSplitWithoutChecksums", ".sha256",
                 [](const TempDir& d) { WriteBytes(d / "f.sha256", BytesOf(HexOf('a') + " *f\n")); }, false,
                 "it names none of the file's pieces"},
    SideFileCase{
        "ChecksumFileWithAVendorsNote", ".sha256",
        [](const TempDir& d) { WriteBytes(d / "f.sha256", BytesOf("Signed by the vendor\n" + HexOf('b') + "  f\n")); },
        true, "its line 1 is not a line of a checksum file"},
    SideFileCase{
        "ChecksumFileOfAnotherFile", ".sha256",
        [](const TempDir& d) { WriteBytes(d / "f.sha256", BytesOf(HexOf('1') + "  g.000\n" + HexOf('2') + "  g\n")); },
        true, "its line 1 names \"g.000\", which is neither the file nor a piece of it"},
    SideFileCase{"ChecksumFileWithAGapInItsPieces", ".sha256",
                 [](const TempDir& d) {
                     WriteBytes(d / "f.sha256",
                                BytesOf(HexOf('1') + "  f.000\n" + HexOf('2') + "  f.002\n" + HexOf('3') + "  f\n"));
                 },
                 true, "its pieces skip from 0 to 2"},
    SideFileCase{"ChecksumFileWithoutTheFile", ".sha256",
                 [](const TempDir& d) { WriteBytes(d / "f.sha256", BytesOf(HexOf('1') + "  f.000\n")); }, false,
                 "it has no line for the file itself"},
    SideFileCase{"TemplateOfAFileElsewhere", ".tem",
                 [](const TempDir& d) {
                     support::WriteTemplateFile(d / "f.tem", {250, "/elsewhere/f", 3, 0});
                 },
                 true, "it records \"/elsewhere/f\""},
    SideFileCase{"TemplateThatIsNotOne", ".tem", [](const TempDir& d) { WriteBytes(d / "f.tem", Pattern(5000, 9)); },
                 true, "it is not a template file"},
#if !defined(_WIN32)  // POSIX only: symbolic links, which Windows gives only to administrators
    SideFileCase{"TemplateLinkedToNothing", ".tem",
                 [](const TempDir& d) { ASSERT_EQ(::symlink("nothing", (d / "f.tem").c_str()), 0); }, true,
                 "is a symbolic link to nothing"},
#endif
    SideFileCase{"ChecksumFileThatIsAFolder", ".sha256",
                 [](const TempDir& d) { std::filesystem::create_directory(d / "f.sha256"); }, false, "Is a directory"}};

INSTANTIATE_TEST_SUITE_P(Names, SideFileTest, ::testing::ValuesIn(kSideFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A template recording another spelling of the same file is its own.
TEST(SplitTest, TemplateRecordingTheFileByAnotherPathIsReplaced)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(250));
    support::WriteTemplateFile(dir / "f.tem", {250, dir.root() + "/./f", 3, 0});
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kSmallPiece)) << failure;
    EXPECT_EQ(TemplateOnDisk(dir / "f.tem").SourcePath, dir / "f");
}

// A name with room for the pieces and the template but not for the
// checksum file: the set is written without it, and the success note says
// so; the glue then goes by structure and lengths.
TEST(SplitTest, NameWithoutRoomForTheChecksumFileSplitsWithoutIt)
{
    TempDir dir;
    const std::string source = dir / std::string(250, 'n');
    const Bytes content = Pattern(250);
    WriteBytes(source, content);
    std::string failure;
    std::string note = "left over";
    ASSERT_TRUE(Module1::SplitFile(source, 0, failure, kSmallPiece, {}, {}, note)) << failure;
    EXPECT_THAT(note, HasSubstr("The set has no checksum file"));
    EXPECT_THAT(note, HasSubstr("would be 257 bytes long, over the file-name limit (NAME_MAX) of 255 bytes"));
    EXPECT_EQ(dir.Listing().size(), 5u);
    ASSERT_TRUE(Module1::GlueFile(source + ".tem", dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);

    // An ordinary name gets only the words on what its set survives.
    WriteBytes(dir / "g", content);
    ASSERT_TRUE(Module1::SplitFile(dir / "g", 0, failure, kSmallPiece, {}, {}, note)) << failure;
    EXPECT_THAT(note, ::testing::StartsWith("The set survives any 1 lost or damaged piece"));
}

#if !defined(_WIN32)  // POSIX only: the blocks a file takes (st_blocks); wine makes no sparse files
// A sparse source: the pieces keep its holes (nothing written there), and
// hold the same bytes, with the same checksums, as a dense file's would;
// glued, they give a sparse file again.
class SparseSourceTest : public ::testing::TestWithParam<bool> {};

TEST_P(SparseSourceTest, PiecesKeepTheHolesAndTheBytes)
{
    TempDir dir;
    constexpr std::size_t kLength = 8u << 20;
    constexpr std::size_t kData = 256u << 10;
    Bytes content(kLength, 0);
    {
        const int fd = ::open((dir / "f").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kLength), 0);
        for (std::size_t at : {std::size_t{0}, std::size_t{5} << 20}) {
            const Bytes data = Pattern(kData, static_cast<unsigned>(at));
            std::copy(data.begin(), data.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(::pwrite(fd, data.data(), data.size(), static_cast<off_t>(at)), static_cast<ssize_t>(kData));
        }
        ::close(fd);
    }
    struct stat source {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &source), 0);
    if (static_cast<std::size_t>(source.st_blocks) * 512 >= kLength) GTEST_SKIP() << "no holes on this file system";

    Module1::SplitOptions options;
    options.writeChecksums = GetParam();
    options.syncToDisk = false;
    // Recovery files record the path split, so only the pieces' lines are
    // compared across the two folders.
    options.recoveryPercent = 0;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, 1 << 20, {}, options)) << failure;
    std::uint64_t used = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const std::string piece = PieceName(dir / "f", static_cast<std::int64_t>(k));
        EXPECT_EQ(ReadBytes(piece), PieceFileBytes(Slice(content, k << 20, 1 << 20))) << piece;
        struct stat st {};
        ASSERT_EQ(::stat(piece.c_str(), &st), 0);
        used += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    // The data, and a block or two of header and trailer per piece.
    EXPECT_LE(used, 2 * kData + 8 * (16u << 10)) << "holes written as zeros";

    WriteBytes(dir / "dense", content);
    TempDir other;
    WriteBytes(other / "f", content);
    ASSERT_TRUE(Module1::SplitFile(other / "f", 0, failure, 1 << 20, {}, options)) << failure;
    if (GetParam()) {
        const Bytes sums = ReadBytes(dir / "f.sha256");
        EXPECT_EQ(sums, ReadBytes(other / "f.sha256")) << "a sparse file's checksums differ from a dense one's";
    }
    ASSERT_TRUE(Module1::GlueFile(dir / "f.tem", dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
    // The glue copies through the same code, so its output keeps them too
    // (ext4 may take a few blocks more than the data for its extents).
    struct stat out {};
    ASSERT_EQ(::stat((dir / "out").c_str(), &out), 0);
    EXPECT_LE(static_cast<std::uint64_t>(out.st_blocks) * 512, 2 * kData + (128u << 10));
}

INSTANTIATE_TEST_SUITE_P(Holes, SparseSourceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithChecksums" : "WithoutChecksums"; });
#endif

struct RefusedSplitCase {
    const char* name;
    std::size_t length;
    std::int32_t firstNumber;
    std::int32_t pieceSize;
    const char* complaint;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const RefusedSplitCase& c, std::ostream* os) { *os << c.name; }

class RefusedSplitTest : public ::testing::TestWithParam<RefusedSplitCase> {};

TEST_P(RefusedSplitTest, FailsBeforeWritingAnything)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(GetParam().length));
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(dir / "f", GetParam().firstNumber, failure, GetParam().pieceSize));
    EXPECT_THAT(failure, HasSubstr(GetParam().complaint));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"f"});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedSplitTest,
    ::testing::Values(RefusedSplitCase{"ZeroPieceSize", 1000, 0, 0, "piece size must be at least 1 byte"},
                      RefusedSplitCase{"NegativePieceSize", 1000, 0, -5, "piece size must be at least 1 byte"},
                      RefusedSplitCase{"NegativeFirstNumber", 1000, -1, 100, "cannot be negative"},
                      RefusedSplitCase{"TooManyPieces", 32768, 0, 1, "would need 32768 pieces"},
                      RefusedSplitCase{"NumbersPastLargestLong", 1000, 2147483640, 100, "would run past 2147483647"},
                      RefusedSplitCase{"LargestPieceSize", 1000, 0, 2147483647, "File Is Too Small"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitTest, MostPiecesATemplateCanRecord)
{
    if (support::UnderWine()) GTEST_SKIP() << support::kWineAndManyFiles;
    TempDir dir;
    WriteBytes(dir / "f", Pattern(32767));
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, 1)) << failure;
    EXPECT_EQ(TemplateOnDisk(dir / "f.tem").PieceCount, 32767);
    EXPECT_EQ(ReadBytes(dir / "f.32766").size(), 15u);
}

struct MissingSourceCase {
    const char* name;
    std::string path;  // relative to the test folder, "" for the empty path
    const char* complaint;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const MissingSourceCase& c, std::ostream* os) { *os << c.name; }

class UnreadableSourceTest : public ::testing::TestWithParam<MissingSourceCase> {};

TEST_P(UnreadableSourceTest, FailsNamingThePathAndCreatesNothing)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    WriteBytes(dir / "plain", Pattern(10));
    const std::string path = GetParam().path.empty() ? "" : dir / GetParam().path;
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(path, 0, failure, kSmallPiece));
    EXPECT_THAT(failure, HasSubstr("\"" + path + "\""));
    EXPECT_THAT(failure, HasSubstr(GetParam().complaint));
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"folder/", "plain"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableSourceTest,
                         ::testing::Values(MissingSourceCase{"Missing", "nothing.bin", "No such file or directory"},
                                           MissingSourceCase{"Empty", "", "No such file or directory"},
                                           MissingSourceCase{"Folder", "folder", "Is a directory"},
                                           MissingSourceCase{"UnderAFile", "plain/x.bin", "Not a directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)  // POSIX only: symbolic links, which Windows gives only to administrators
// A name the split must write already leads to the file being split.
class SourceAliasTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SourceAliasTest, IsRefusedAndTheSourceSurvives)
{
    TempDir dir;
    const std::string source = dir / "f";
    const Bytes content = Pattern(250);
    WriteBytes(source, content);
    ASSERT_EQ(::symlink(source.c_str(), (source + GetParam()).c_str()), 0);
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(source, 0, failure, kSmallPiece));
    EXPECT_THAT(failure, HasSubstr("it is the file being split"));
    EXPECT_EQ(ReadBytes(source), content);
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"f", std::string("f") + GetParam()}));
}

const char* const kSourceAliasTestNames[] = {"FirstPiece", "LastPiece", "Template"};

INSTANTIATE_TEST_SUITE_P(Names, SourceAliasTest, ::testing::Values(".000", ".002", ".tem"),
                         [](const auto& info) { return std::string(kSourceAliasTestNames[info.index]); });
#endif

TEST(SplitTest, HardLinkedPieceNameIsRefusedToo)
{
    TempDir dir;
    const Bytes content = Pattern(250);
    WriteBytes(dir / "f", content);
    std::filesystem::create_hard_link(dir / "f", dir / "f.001");
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(dir / "f", 0, failure, kSmallPiece));
    EXPECT_EQ(ReadBytes(dir / "f"), content);
}

TEST(SplitTest, ProgressReachesTheTotalAndStopLeavesNoTemplate)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(20 << 20));
    // Copying the data, reading it again for the recovery data, then
    // (flushed by default) waiting for it to reach the disk: each phase
    // counts up to its own total, in small steps.
    std::map<Phase, std::vector<std::pair<std::uint64_t, std::uint64_t>>> calls;
    std::vector<Phase> order;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, 1 << 20, [&](std::uint64_t d, std::uint64_t t, Phase phase) {
        if (order.empty() || order.back() != phase) order.push_back(phase);
        calls[phase].emplace_back(d, t);
        return true;
    }));
    EXPECT_EQ(order, (std::vector<Phase>{Phase::Copying, Phase::Encoding, Phase::Flushing}));
    for (const Phase phase : {Phase::Copying, Phase::Encoding}) {
        ASSERT_FALSE(calls[phase].empty());
        EXPECT_EQ(calls[phase].back(), std::make_pair(std::uint64_t{20 << 20}, std::uint64_t{20 << 20}));
    }
    // The flush counts every byte of the set's files: the data, 14 bytes
    // of each of its 20 pieces, the checksum file, the recovery file and
    // the template.
    ASSERT_FALSE(calls[Phase::Flushing].empty());
    const auto flushed = calls[Phase::Flushing].back();
    EXPECT_EQ(flushed.first, flushed.second);
    EXPECT_GT(flushed.second, std::uint64_t{(20 << 20) + 20 * 14});
    for (const auto& [phase, steps] : calls)
        for (std::size_t i = 1; i < steps.size(); ++i) {
            EXPECT_GE(steps[i].first, steps[i - 1].first);
            EXPECT_LE(steps[i].first - steps[i - 1].first, 16u << 20);
        }

    TempDir other;
    WriteBytes(other / "f", Pattern(20 << 20));
    EXPECT_FALSE(
        Module1::SplitFile(other / "f", 0, failure, 1 << 20, [](std::uint64_t, std::uint64_t) { return false; }));
    EXPECT_THAT(failure, HasSubstr("stopped"));
    EXPECT_FALSE(Exists(other / "f.tem"));
    for (const auto& name : other.Listing()) EXPECT_THAT(name, ::testing::Not(HasSubstr("tem"))) << name;
}

// A split that does not finish leaves nothing it wrote, and says so.
TEST(SplitTest, StopHalfWayRemovesThePiecesWritten)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(20 << 20));
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(dir / "f", 0, failure, 1 << 20,
                                    [](std::uint64_t done, std::uint64_t) { return done < (8u << 20); }));
    EXPECT_THAT(failure, HasSubstr("The split was stopped before it finished; nothing it wrote was kept"));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"f"});
}

// A second split of a file being split fails at once instead of truncating
// the first one's pieces.
TEST(SplitTest, FileBeingSplitElsewhereIsRefused)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(250));
    File held = File::OpenForReading(dir / "f");
    ASSERT_TRUE(held.TryLockExclusive());
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(dir / "f", 0, failure, kSmallPiece));
    held.Close();
    EXPECT_THAT(failure, HasSubstr("is being split by another run of Quorvel"));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"f"});
}

// A file that grows (or is rewritten) during the split gives pieces of
// neither its old nor its new content.
TEST(SplitTest, FileThatGrowsDuringTheSplitFails)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(8 << 20));
    bool grown = false;
    std::string failure;
    EXPECT_FALSE(Module1::SplitFile(dir / "f", 0, failure, 1 << 20, [&](std::uint64_t, std::uint64_t) {
        if (!grown) {
            std::ofstream(dir / "f", std::ios::binary | std::ios::app) << "more";
            grown = true;
        }
        return true;
    }));
    EXPECT_THAT(failure, HasSubstr("was changed while it was being split"));
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"f"});
}

#if !defined(_WIN32)  // POSIX only: permission bits and the umask, which Windows does not keep
// New files get their mode from the kernel, which applies the umask.
class UmaskTest : public ::testing::TestWithParam<mode_t> {};

TEST_P(UmaskTest, NewFilesGetTheUsualModeLessTheUmask)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(250));
    const mode_t previous = ::umask(GetParam());
    std::string failure;
    const bool split = Module1::SplitFile(dir / "f", 0, failure, kSmallPiece);
    const bool glued = split && Module1::GlueFile(dir / "f.tem", dir / "out", failure);
    ::umask(previous);
    ASSERT_TRUE(glued) << failure;
    for (const char* name : {"f.000", "f.002", "f.sha256", "f.tem", "out"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~GetParam()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, UmaskTest, ::testing::Values(022, 077, 027, 002), [](const auto& info) {
    return "Umask0" + std::to_string(info.param / 8 % 8) + std::to_string(info.param % 8);
});
#endif

TEST(SplitTest, RelativePathIsRecordedAsGiven)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(250));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.root());
    std::string failure;
    const bool done = Module1::SplitFile("f", 0, failure, kSmallPiece);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(done) << failure;
    EXPECT_EQ(TemplateOnDisk(dir / "f.tem").SourcePath, "f");
    EXPECT_TRUE(Exists(dir / "f.002"));
}

}  // namespace
}  // namespace quorvel
