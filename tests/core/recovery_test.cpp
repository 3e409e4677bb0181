// Sets with recovery data, end to end: a table of losses, each glued,
// verified and repaired, exactly or refused with the right words.

#include "base/sha256.h"
#include "child_process.h"
#include "file_bytes.h"
#include "formats/file_names.h"
#include "formats/piece_format.h"
#include "formats/recovery_format.h"
#include "operations.h"
#include "os/file_system.h"
#include "os/shell_words.h"
#include "temp_dir.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// 600 pieces of 100 bytes (the last of 37) with 1 % recovery data: 3
// groups of 200 pieces (piece k in group k mod 3), 2 recovery blocks each,
// in src.rec000 (block 0 of every group) and src.rec001 (block 1).
constexpr std::int32_t kPiece = 100;
constexpr std::size_t kLength = 599 * kPiece + 37;

struct RecoveredSet {
    explicit RecoveredSet(unsigned seed = 5) : content(Pattern(kLength, seed))
    {
        WriteBytes(dir / "src", content);
        std::string failure;
        Module1::SplitOptions options;
        options.syncToDisk = false;
        options.recoveryPercent = 1;
        if (!Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, options, survives))
            throw std::runtime_error(failure);
        for (const auto& entry : fs::directory_iterator(dir.root()))
            original[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    std::string piece(int k) const { return PieceName(dir / "src", k); }
    void Lose(std::initializer_list<int> pieces) const
    {
        for (int k : pieces) fs::remove(piece(k));
    }
    void Flip(const std::string& name, std::uint64_t offset) const
    {
        Bytes bytes = ReadBytes(dir / name);
        bytes.at(offset) ^= 0x40;
        WriteBytes(dir / name, bytes);
    }
    // The checksum file's line for `name`, given `digest` (hex).
    void List(const std::string& name, const std::string& digest) const
    {
        const Bytes bytes = ReadBytes(dir / "src.sha256");
        std::string text(bytes.begin(), bytes.end());
        const auto at = text.find("  " + name + "\n");
        if (at == std::string::npos || at < digest.size()) throw std::runtime_error(name + " is not listed");
        text.replace(at - digest.size(), digest.size(), digest);
        WriteBytes(dir / "src.sha256", Bytes(text.begin(), text.end()));
    }
    // Listed with a digest it does not have.
    void MisstateDigestOf(const std::string& name) const
    {
        std::string digest = ToHex(DigestOf(name));
        digest[0] = digest[0] == '0' ? '1' : '0';
        List(name, digest);
    }
    // Listed with the digest it has now, as `sha256sum` would list it.
    void ListAsItIs(const std::string& name) const { List(name, ToHex(DigestOf(name))); }
    Digest DigestOf(const std::string& name) const
    {
        const Bytes bytes = ReadBytes(dir / name);
        Sha256 hasher;
        hasher.Update(bytes.data(), bytes.size());
        return hasher.Final();
    }
    // The set's files as they are now.
    std::map<std::string, Bytes> Now() const
    {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(dir.root()))
            files[entry.path().filename().string()] =
                entry.is_directory() ? Bytes{'/'} : ReadBytes(entry.path().string());
        return files;
    }

    TempDir dir;
    Bytes content;
    std::string survives;
    std::map<std::string, Bytes> original;
};

struct LossCase {
    const char* name;
    std::function<void(const RecoveredSet&)> damage;
    const char* given;  // the file named in place of the template
    bool repairable;
    std::vector<const char*> refusal;  // what a refused glue must say
    std::vector<const char*> repairSays = {};
    bool piecesLost = true;  // false: only recovery data is damaged, and a glue rebuilds nothing
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class RecoveryLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(RecoveryLossTest, GlueVerifyAndRepairAgree)
{
    const LossCase& c = GetParam();
    RecoveredSet set;
    c.damage(set);
    const auto damaged = set.Now();
    const std::string given = set.dir / c.given;

    std::string failure;
    std::string rebuilt;
    Module1::GlueOptions glueOptions;
    glueOptions.syncToDisk = false;
    const bool glued = Module1::GlueFile(given, set.dir / "out", failure, {}, glueOptions, rebuilt);
    EXPECT_EQ(glued, c.repairable) << failure;
    if (glued) {
        EXPECT_EQ(ReadBytes(set.dir / "out"), set.content);
        if (c.piecesLost)
            EXPECT_THAT(rebuilt, HasSubstr(" rebuilt from the recovery data: \"" + set.dir.root()));
        else
            EXPECT_EQ(rebuilt, "");
        fs::remove(set.dir / "out");
    } else {
        for (const char* words : c.refusal) EXPECT_THAT(failure, HasSubstr(words));
        EXPECT_FALSE(support::Exists(set.dir / "out"));
    }
    EXPECT_EQ(set.Now(), damaged) << "a glue changes nothing in the set";

    Module1::VerifyReport report;
    failure.clear();
    EXPECT_FALSE(Module1::VerifySet(given, report, failure)) << "every case damages the set";
    EXPECT_EQ(failure, "");
    EXPECT_EQ(report.repairable, c.repairable) << Module1::VerifyVerdict(report);

    Module1::RepairReport repaired;
    Module1::RepairOptions repairOptions;
    repairOptions.syncToDisk = false;
    EXPECT_EQ(Module1::RepairSet(given, repaired, failure, {}, repairOptions), c.repairable) << failure;
    for (const char* words : c.repairSays) EXPECT_THAT(failure, HasSubstr(words));
    if (c.repairable) {
        EXPECT_EQ(set.Now(), set.original) << "the set is byte for byte what the split wrote";
        EXPECT_TRUE(Module1::VerifySet(set.dir / "src.tem", report, failure)) << Module1::VerifyVerdict(report);
    } else {
        EXPECT_EQ(set.Now(), damaged) << "a repair that cannot finish changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, RecoveryLossTest,
    ::testing::Values(
        LossCase{"OnePiece", [](const RecoveredSet& s) { s.Lose({123}); }, "src.tem", true, {}},
        LossCase{"DamagedPieces",
                 [](const RecoveredSet& s) { s.Flip("src.017", 50), s.Flip("src.599", 3); },
                 "src.tem",
                 true,
                 {}},
        LossCase{"TwoInOneGroup",
                 [](const RecoveredSet& s) {
                     s.Lose({0, 597});
                 },
                 "src.tem",
                 true,
                 {}},
        LossCase{"ThreeInOneGroup",
                 [](const RecoveredSet& s) {
                     s.Lose({0, 3}), s.Flip("src.597", 20);
                 },
                 "src.tem",
                 false,
                 {"2 pieces are lost and 1 is damaged:", "src.000\": missing", "src.003\": missing",
                  "src.597\": does not match", "group 1 of 3", "1 more piece or recovery block is needed",
                  "so nothing was glued and ", "\" was not created\nTo rebuild the set, find sound copies",
                  "quorvel-cli glue has no option to leave a missing piece out"},
                 {"Nothing was changed.\nTo rebuild the set, find sound copies"}},
        // A folder where a piece should be is no piece, whatever its size.
        LossCase{"ThreeInOneGroupOneAFolder",
                 [](const RecoveredSet& s) {
                     s.Lose({0, 3, 597}), fs::create_directory(s.piece(597));
                 },
                 "src.tem",
                 false,
                 {"3 pieces are lost:", "src.597\": Is a directory", "group 1 of 3"},
                 {"3 pieces are lost:", "src.597\": Is a directory", "group 1 of 3"}},
        // A lost piece's group is checked as it is rebuilt: a damaged piece
        // found there (in its data, or only in its header) is rebuilt too.
        LossCase{"LostAndDamagedInOneGroup",
                 [](const RecoveredSet& s) { s.Lose({0}), s.Flip("src.597", 20); },
                 "src.tem",
                 true,
                 {}},
        LossCase{"LostAndDamagedHeaderInOneGroup",
                 [](const RecoveredSet& s) { s.Lose({3}), s.Flip("src.300", 2); },
                 "src.tem",
                 true,
                 {}},
        LossCase{"BurstOfSix",
                 [](const RecoveredSet& s) {
                     s.Lose({300, 301, 302, 303, 304, 305});
                 },
                 "src.tem",
                 true,
                 {}},
        LossCase{"BurstOfSeven",
                 [](const RecoveredSet& s) {
                     s.Lose({300, 301, 302, 303, 304, 305, 306});
                 },
                 "src.tem",
                 false,
                 {"7 pieces are lost:", "group 1 of 3", "): 3 pieces are lost; 2 recovery blocks are usable"}},
        // A block of group 1 in src.rec000 damaged (block slots follow the
        // header), and a piece of group 1 lost: one block each, enough.
        LossCase{"DamagedRecoveryFileAndAPiece",
                 [](const RecoveredSet& s) {
                     const auto size = s.original.at("src.rec000").size();
                     s.Flip("src.rec000", size - 2 * kPiece + 7);
                     s.Lose({1});
                 },
                 "src.tem",
                 true,
                 {}},
        // Only recovery data to write again: made while the pieces are
        // checked, each read once.
        LossCase{"LostRecoveryFile",
                 [](const RecoveredSet& s) { fs::remove(s.dir / "src.rec001"); },
                 "src.tem",
                 true,
                 {},
                 {},
                 false},
        LossCase{"DamagedRecoveryBlock",
                 [](const RecoveredSet& s) { s.Flip("src.rec001", s.original.at("src.rec001").size() - kPiece + 3); },
                 "src.tem",
                 true,
                 {},
                 {},
                 false},
        // A recovery file the checksum file lists wrongly is found sound by
        // its blocks, and listed again rightly.
        LossCase{"RecoveryFileListedWrongly",
                 [](const RecoveredSet& s) { s.MisstateDigestOf("src.rec001"), s.Lose({5}); },
                 "src.tem",
                 true,
                 {}},
        // Its blocks' own checksums decide, whatever the checksum file says.
        LossCase{"DamagedRecoveryFileListedAsItIs",
                 [](const RecoveredSet& s) {
                     s.Flip("src.rec000", s.original.at("src.rec000").size() - kPiece + 3);
                     s.ListAsItIs("src.rec000");
                 },
                 "src.tem",
                 true,
                 {},
                 {},
                 false},
        LossCase{"DamagedRecoveryFileListedWrongly",
                 [](const RecoveredSet& s) {
                     s.MisstateDigestOf("src.rec000");
                     s.Flip("src.rec000", s.original.at("src.rec000").size() - kPiece + 3);
                 },
                 "src.tem",
                 true,
                 {},
                 {},
                 false},
        // Found only while the recovery data is being made: made again
        // after the piece is rebuilt.
        LossCase{"LostRecoveryFileAndADamagedPiece",
                 [](const RecoveredSet& s) { fs::remove(s.dir / "src.rec000"), s.Flip("src.598", 8); },
                 "src.tem",
                 true,
                 {}},
        LossCase{"LostRecoveryFileAndAPiece",
                 [](const RecoveredSet& s) { fs::remove(s.dir / "src.rec001"), s.Lose({2}); },
                 "src.tem",
                 true,
                 {}},
        LossCase{"TemplateLost",
                 [](const RecoveredSet& s) { fs::remove(s.dir / "src.tem"), s.Lose({9}); },
                 "src.sha256",
                 true,
                 {}},
        LossCase{"ChecksumFileLost",
                 [](const RecoveredSet& s) { fs::remove(s.dir / "src.sha256"), s.Lose({9}); },
                 "src.tem",
                 true,
                 {}},
        // Structure intact: only the recovery data's checksums show it.
        LossCase{"ChecksumFileLostAndAPieceDamaged",
                 [](const RecoveredSet& s) { fs::remove(s.dir / "src.sha256"), s.Flip("src.042", 30); },
                 "src.tem",
                 true,
                 {}},
        // Two pieces of one group swapped for sound-looking pieces of other
        // lengths, the set's length unchanged: the sound pieces between
        // them stand elsewhere in the glued file than in the split file,
        // and must end up where they belong.
        LossCase{"TwoPiecesOfOtherLengthsInOneGroup",
                 [](const RecoveredSet& s) {
                     WriteBytes(s.piece(10), PieceFileBytes(Pattern(kPiece - 10, 1)));
                     WriteBytes(s.piece(13), PieceFileBytes(Pattern(kPiece + 10, 2)));
                 },
                 "src.tem",
                 true,
                 {}},
        // Nothing to rebuild from, and a piece sound in itself but shorter
        // than the split wrote it (the set's data bytes no longer add up):
        // the refusal names that piece, not only the sum.
        LossCase{"RecoveryFilesLostAndAPieceOfAnotherLength",
                 [](const RecoveredSet& s) {
                     for (const char* name : {"src.rec000", "src.rec001"}) fs::remove(s.dir / name);
                     WriteBytes(s.piece(10), PieceFileBytes(Pattern(kPiece - 10, 1)));
                 },
                 "src.tem",
                 false,
                 {"does not agree with the length"},
                 {"cannot be rebuilt", "src.010\": does not match"}},
        LossCase{"BothLost",
                 [](const RecoveredSet& s) {
                     fs::remove(s.dir / "src.tem"), fs::remove(s.dir / "src.sha256"), s.Lose({598});
                 },
                 "src.rec001",
                 true,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A split file that ends in zeros leaves holes in its pieces, and a glue
// leaves them in its output; the rebuilding of a piece then reads the
// places of its group's sound pieces from that output, holes and all.
class ZeroTailTest : public ::testing::TestWithParam<bool> {};

TEST_P(ZeroTailTest, AGlueRebuildsFromAnOutputWithHoles)
{
    const bool withChecksumFile = GetParam();
    TempDir dir;
    constexpr std::int32_t kLarge = 10000;
    Bytes content = Pattern(3 * kLarge, 9);
    WriteBytes(dir / "src", content);
    // Its zeros a hole, which the split keeps in its pieces.
    content.resize(6 * kLarge, 0);
    fs::resize_file(dir / "src", content.size());
    std::string failure;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = 50;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kLarge, {}, options)) << failure;
    if (withChecksumFile) {
        fs::remove(PieceName(dir / "src", 1));
    } else {
        fs::remove(dir / "src.sha256");
        Bytes piece = ReadBytes(PieceName(dir / "src", 1));
        piece[500] ^= 1;
        WriteBytes(PieceName(dir / "src", 1), piece);
    }
    Module1::GlueOptions glue;
    glue.syncToDisk = false;
    ASSERT_TRUE(Module1::GlueFile(dir / "src.tem", dir / "out", failure, {}, glue)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
}

INSTANTIATE_TEST_SUITE_P(Sets, ZeroTailTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("LostPiece") : std::string("DamagedPieceWithoutChecksumFile");
});

// A folder where a lost piece, the template or a recovery file must go
// back: the glue does without, but a repair renames files into place and removes
// nothing of the user's, so verify must not promise one (status 3 would
// send a script to a repair that fails).
class FolderInTheWayTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FolderInTheWayTest, VerifyNamesItAndRepairLeavesTheSetAsItWas)
{
    RecoveredSet set;
    const std::string name = GetParam();
    fs::remove(set.dir / name);
    fs::create_directory(set.dir / name);
    const auto damaged = set.Now();

    Module1::VerifyReport report;
    std::string failure;
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.sha256", report, failure));
    EXPECT_FALSE(report.repairable);
    EXPECT_TRUE(report.foldersInTheWay);
    const std::string verdict = Module1::VerifyVerdict(report);
    EXPECT_THAT(verdict, HasSubstr("once the folder \"" + set.dir / name + "\" is moved out of the way"));
    EXPECT_THAT(verdict, ::testing::Not(HasSubstr("beyond repair")));

    Module1::RepairReport repaired;
    Module1::RepairOptions options;
    options.syncToDisk = false;
    EXPECT_FALSE(Module1::RepairSet(set.dir / "src.sha256", repaired, failure, {}, options));
    EXPECT_THAT(failure, HasSubstr("Is a directory"));
    EXPECT_EQ(set.Now(), damaged);

    fs::remove(set.dir / name);
    EXPECT_TRUE(Module1::RepairSet(set.dir / "src.sha256", repaired, failure, {}, options)) << failure;
    EXPECT_EQ(set.Now(), set.original);
}

INSTANTIATE_TEST_SUITE_P(Places, FolderInTheWayTest, ::testing::Values("src.123", "src.tem", "src.rec001"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name == "src.tem" ? "Template" : name == "src.rec001" ? "RecoveryFile" : "Piece";
                         });

// The set moved to another folder, copies of its recovery files left at the
// recorded place, and one of those it took along damaged: the repair makes
// that one again (verify names it), and leaves the other folder alone.
TEST(RecoveryTest, ADamagedRecoveryFileIsMadeAgainWhileACopyElsewhereIsSound)
{
    RecoveredSet set;
    TempDir moved;
    for (const auto& [name, bytes] : set.original) {
        WriteBytes(moved / name, bytes);
        if (name.rfind("src.rec", 0) != 0) fs::remove(set.dir / name);
    }
    const auto left = set.Now();
    Bytes damaged = ReadBytes(moved / "src.rec001");
    damaged.at(50) ^= 0x40;  // in its header
    WriteBytes(moved / "src.rec001", damaged);

    Module1::RepairReport repaired;
    Module1::RepairOptions options;
    options.syncToDisk = false;
    std::string failure;
    EXPECT_TRUE(Module1::RepairSet(moved / "src.tem", repaired, failure, {}, options)) << failure;
    for (const auto& [name, bytes] : set.original) EXPECT_EQ(ReadBytes(moved / name), bytes) << name;
    Module1::VerifyReport report;
    EXPECT_TRUE(Module1::VerifySet(moved / "src.tem", report, failure)) << Module1::VerifyVerdict(report);
    EXPECT_EQ(set.Now(), left);
}

#if !defined(_WIN32)  // POSIX only: permission bits, which Windows does not keep
// A damaged piece its owner could not read (mode 000) is put back with the
// rest of its mode but readable by its owner: unreadable, it would still be
// lost.
TEST(RecoveryTest, ARebuiltPieceIsReadableByItsOwner)
{
    RecoveredSet set;
    set.Flip("src.042", 7);
    fs::permissions(set.piece(42), fs::perms::none);
    Module1::RepairReport repaired;
    Module1::RepairOptions options;
    options.syncToDisk = false;
    std::string failure;
    ASSERT_TRUE(Module1::RepairSet(set.dir / "src.tem", repaired, failure, {}, options)) << failure;
    EXPECT_EQ(fs::status(set.piece(42)).permissions(), fs::perms::owner_read);
    EXPECT_EQ(set.Now(), set.original);
}

// A folder that can be passed through but not listed (mode 0111) still
// gives up its recovery files by their names: a glue rebuilds a piece lost
// there into an output elsewhere, and verify finds it can be rebuilt.
TEST(RecoveryTest, RecoveryFilesInAFolderThatCannotBeListedAreFoundByName)
{
    if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
    RecoveredSet set;
    fs::remove(set.piece(42));
    TempDir out;
    fs::permissions(set.dir.root(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    std::string failure;
    const bool glued = Module1::GlueFile(set.dir / "src.tem", out / "f", failure, {}, {false});
    Module1::VerifyReport report;
    std::string verifyFailure;
    Module1::VerifySet(set.dir / "src.tem", report, verifyFailure);
    fs::permissions(set.dir.root(), fs::perms::owner_all);
    ASSERT_TRUE(glued) << failure;
    EXPECT_EQ(ReadBytes(out / "f"), set.content);
    EXPECT_THAT(Module1::VerifyVerdict(report),
                ::testing::HasSubstr("can be repaired from its recovery data (1 piece to rebuild)"))
        << verifyFailure;
}
#endif

// A repair puts in place each group it rebuilt; when a group turns out
// beyond repair only as its pieces are read, it names what it did put in
// place, and leaves the rest as it found it.
TEST(RecoveryTest, RepairNamesWhatItPutInPlaceBeforeAGroupProvedBeyondRepair)
{
    RecoveredSet set;
    set.Lose({0, 3, 1});
    set.Flip("src.597", 20);
    const auto damaged = set.Now();
    Module1::RepairReport repaired;
    Module1::RepairOptions options;
    options.syncToDisk = false;
    std::string failure;
    EXPECT_FALSE(Module1::RepairSet(set.dir / "src.tem", repaired, failure, {}, options));
    EXPECT_THAT(failure, HasSubstr("src.597\": does not match its checksum"));
    EXPECT_THAT(failure, HasSubstr("group 1 of 3"));
    EXPECT_THAT(failure, HasSubstr("1 more piece or recovery block is needed"));
    EXPECT_THAT(failure, HasSubstr("Only these were rebuilt and put in place: \"" + set.piece(1) + "\""));
    auto now = set.Now();
    EXPECT_EQ(now.at("src.001"), set.original.at("src.001"));
    now.erase("src.001");
    EXPECT_EQ(now, damaged) << "nothing else changed";
}

// Verify finds the set damaged but repairable, a repair succeeds, and
// verify then finds it whole: the repair's report.
Module1::RepairReport RepairedAsVerifySays(const RecoveredSet& set)
{
    Module1::VerifyReport report;
    std::string failure;
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.tem", report, failure));
    EXPECT_TRUE(report.repairable) << Module1::VerifyVerdict(report);
    Module1::RepairReport repaired;
    EXPECT_TRUE(Module1::RepairSet(set.dir / "src.tem", repaired, failure, {}, {false})) << failure;
    EXPECT_TRUE(Module1::VerifySet(set.dir / "src.tem", report, failure)) << Module1::VerifyVerdict(report);
    return repaired;
}

// A whole set whose recovery files are gone and whose checksum file lists
// them other than as a split writes them (a line taken out): no plan can
// be told from the lines, so the repair protects the set again as a split
// does by default, says that it is not as its split wrote it, and the set
// is whole by verify afterwards.
TEST(RecoveryTest, RecoveryFilesWrittenAgainWhenTheirLinesNameNoPlan)
{
    RecoveredSet set;
    for (const char* name : {"src.rec000", "src.rec001"}) fs::remove(set.dir / name);
    const Bytes bytes = ReadBytes(set.dir / "src.sha256");
    std::string text(bytes.begin(), bytes.end());
    const auto line = text.find("  src.rec000\n");
    ASSERT_NE(line, std::string::npos);
    text.erase(text.rfind('\n', line) + 1, text.find('\n', line) - text.rfind('\n', line));
    WriteBytes(set.dir / "src.sha256", Bytes(text.begin(), text.end()));

    const Module1::RepairReport repaired = RepairedAsVerifySays(set);
    EXPECT_THAT(repaired.done, ::testing::Contains(HasSubstr("not as its split wrote it")));
}

// A copy of a recovery file kept under a name that is none of its set's
// (numbered past the files the set has, or spelt with a digit more), the
// set's own recovery files lost: the copy neither stands in for them nor
// stops their being written again from the pieces, and is left as it is.
class StrayRecoveryCopyTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StrayRecoveryCopyTest, IsPassedOverAndTheRecoveryFilesAreWrittenAgain)
{
    RecoveredSet set;
    fs::copy_file(set.dir / "src.rec000", set.dir / GetParam());
    for (const char* name : {"src.rec000", "src.rec001"}) fs::remove(set.dir / name);

    RepairedAsVerifySays(set);
    auto expected = set.original;
    expected[GetParam()] = set.original.at("src.rec000");
    EXPECT_EQ(set.Now(), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, StrayRecoveryCopyTest, ::testing::Values("src.rec002", "src.rec1000", "src.rec0000"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

// Recovery files of another split of a file of the same name and length are
// never used: the glue fails as a set without recovery data does.
TEST(RecoveryTest, RecoveryFilesOfAnotherSplitAreNeverUsed)
{
    RecoveredSet set;
    RecoveredSet other(9);
    for (const char* name : {"src.rec000", "src.rec001"}) {
        fs::remove(set.dir / name);  // as above: mingw's copy_file will not overwrite
        fs::copy_file(other.dir / name, set.dir / name);
    }
    set.Lose({10});
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("src.010\": missing"));
    EXPECT_FALSE(support::Exists(set.dir / "out"));

    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.tem", report, failure));
    EXPECT_FALSE(report.repairable);
    Module1::RepairReport repaired;
    EXPECT_FALSE(Module1::RepairSet(set.dir / "src.tem", repaired, failure));
    EXPECT_THAT(failure, HasSubstr("another split's), so its lost and damaged pieces cannot be rebuilt"));
    EXPECT_THAT(failure, HasSubstr("src.010\": missing"));
}

// One recovery file of the set replaced by another split's: verify names it
// once, as the other split's, never as missing as well.
TEST(RecoveryTest, ARecoveryFileOfAnotherSplitInPlaceIsNamedOnce)
{
    RecoveredSet set;
    RecoveredSet other(9);
    // Removed first: mingw's copy_file takes two files for one (its st_ino
    // is always 0) and will not overwrite.
    fs::remove(set.dir / "src.rec001");
    fs::copy_file(other.dir / "src.rec001", set.dir / "src.rec001");
    set.Lose({10});
    Module1::VerifyReport report;
    std::string failure;
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.tem", report, failure));
    const std::string foreign =
        "\"" + set.dir / "src.rec001" + "\": a recovery file of another split under this set's name; not used";
    EXPECT_THAT(report.problems, ::testing::UnorderedElementsAre(HasSubstr("src.010\": missing"), foreign));
    EXPECT_TRUE(report.repairable) << "one block in each group is left, for one lost piece";
}

TEST(RecoveryTest, SplitSaysWhatTheSetSurvivesAndListsItsRecoveryFiles)
{
    RecoveredSet set;
    EXPECT_EQ(set.survives,
              "The set survives any 2 lost or damaged pieces or recovery blocks in each of 3 groups of 200 pieces "
              "(every 3rd piece), or 6 consecutive pieces; 1.0 % extra");
    const Bytes sums = set.original.at("src.sha256");
    const std::string text(sums.begin(), sums.end());
    EXPECT_THAT(text, HasSubstr("  src.rec000\n"));
    EXPECT_THAT(text, HasSubstr("  src.rec001\n"));
    EXPECT_THAT(text, HasSubstr(", then of its 2 recovery files\n"));

    TempDir dir;
    WriteBytes(dir / "f", Pattern(1000));
    std::string failure;
    std::string survives;
    Module1::SplitOptions none;
    none.recoveryPercent = 0;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, none, survives)) << failure;
    EXPECT_EQ(survives, "The set has no recovery data");
    EXPECT_FALSE(support::Exists(dir / "f.rec000"));
}

// The same as data, for a program to word its own way.
TEST(RecoveryTest, SplitReportsWhatTheSetSurvivesAsData)
{
    TempDir dir;
    WriteBytes(dir / "src", Pattern(600 * kPiece));
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = 1;
    Module1::SplitReport report;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, options, report)) << failure;
    EXPECT_THAT(report.note, ::testing::StartsWith("The set survives any 2 lost or damaged pieces"));
    EXPECT_EQ(report.pieces, 600);
    EXPECT_EQ(report.survives, 2);
    EXPECT_EQ(report.groups, 3);
    EXPECT_TRUE(report.settled.empty());
    options.recoveryPercent = 0;
    ASSERT_TRUE(Module1::SplitFile(dir / "src", 0, failure, kPiece, {}, options, report = {})) << failure;
    EXPECT_EQ(report.survives, 0);
    EXPECT_EQ(report.note, "The set has no recovery data");
}

// A split again with less recovery data leaves none of the old recovery
// files behind, and a file that merely has such a name is left alone.
TEST(RecoveryTest, SplittingAgainRemovesTheOldRecoveryFiles)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(1000));
    std::string failure;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = 30;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, options)) << failure;
    EXPECT_TRUE(support::Exists(dir / "f.rec002"));
    WriteBytes(dir / "f.rec004", Pattern(10));
    options.recoveryPercent = 10;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, kPiece, {}, options)) << failure;
    EXPECT_TRUE(support::Exists(dir / "f.rec000"));
    EXPECT_FALSE(support::Exists(dir / "f.rec001"));
    EXPECT_FALSE(support::Exists(dir / "f.rec002"));
    EXPECT_TRUE(support::Exists(dir / "f.rec004"));
}

// A whole set whose checksum file is lost and whose recovery files cannot
// be read: nothing can check its pieces, so the glue is refused, naming the
// files to move away to glue them unchecked.
// Damaged beyond what the recovery data rebuilds, with every piece there:
// glue, verify and repair name the files to find (the pieces of the group
// short of blocks, no other) and how the command line glues the pieces as
// they are; done as said, the glue gives the file with the damaged bytes.
TEST(RecoveryTest, ADamagedSetBeyondRepairSaysWhatToDoNext)
{
    RecoveredSet set;
    set.Flip("src.000", 50), set.Flip("src.003", 50), set.Flip("src.006", 50), set.Flip("src.001", 50);
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure, {}, {false}));
    const std::string find = "\nTo rebuild the set, find sound copies of enough of these to make up what each group "
                             "lacks, put them beside the others and try again: \"" +
                             set.piece(0) + "\", \"" + set.piece(3) + "\", \"" + set.piece(6) + "\".";
    const std::string unchecked =
        "\nOr glue the pieces as they are, the damaged ones' bytes included, with the command "
        "line: move \"" +
        set.dir / "src.sha256\" and the recovery files \"" + set.dir / "src.rec000\", \"" +
        set.dir / "src.rec001\" away, then run quorvel-cli glue " + ShellWord(set.dir / "src.tem") +
        " OUTPUT; nothing checks the pieces then.";
    EXPECT_THAT(failure, HasSubstr("\" was not created" + find + unchecked));

    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.tem", report, failure));
    EXPECT_THAT(report.repair, HasSubstr(find + unchecked));
    Module1::RepairReport repaired;
    EXPECT_FALSE(Module1::RepairSet(set.dir / "src.tem", repaired, failure, {}, {false}));
    EXPECT_THAT(failure, HasSubstr("Nothing was changed." + find + unchecked));

    fs::create_directory(set.dir / "away");
    for (const char* name : {"src.sha256", "src.rec000", "src.rec001"})
        fs::rename(set.dir / name, fs::path(set.dir / "away") / name);
    ASSERT_TRUE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure, {}, {false})) << failure;
    Bytes expected = set.content;
    for (const int k : {0, 1, 3, 6}) expected[k * kPiece + 50 - kPieceHeaderSize] ^= 0x40;
    EXPECT_EQ(ReadBytes(set.dir / "out"), expected);
}

struct ShortOf {
    const char* name;
    std::function<void(const RecoveredSet&)> harm;
    std::vector<int> missing, damaged;
    bool hasRecovery;
    std::int64_t stillNeeded;
};

void PrintTo(const ShortOf& c, std::ostream* os) { *os << c.name; }

class GlueShortfallTest : public ::testing::TestWithParam<ShortOf> {};

// What keeps a glue from gluing, as data for a program's own words: the
// pieces missing and damaged by path, whether recovery data was there, and
// how many more blocks it lacks.
TEST_P(GlueShortfallTest, NamesThePiecesAsData)
{
    RecoveredSet set;
    GetParam().harm(set);
    std::vector<std::string> missing, damaged;
    for (const int k : GetParam().missing) missing.push_back(set.piece(k));
    for (const int k : GetParam().damaged) damaged.push_back(set.piece(k));
        // To a file, then (where a test opens descriptors itself) to a stream:
        // the same data.
#if defined(_WIN32)
    const std::vector<bool> outputs{false};
#else
    const std::vector<bool> outputs{false, true};
#endif
    for (const bool toStream : outputs) {
        Module1::GlueOptions options;
        options.syncToDisk = false;
        int fd = -1;
#if !defined(_WIN32)
        if (toStream) fd = ::open((set.dir / "stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
        options.outputDescriptor = fd;
        Module1::GlueReport report;
        std::string failure;
        EXPECT_FALSE(
            Module1::GlueFile(set.dir / "src.tem", toStream ? "" : set.dir / "out", failure, {}, options, report));
#if !defined(_WIN32)
        if (fd >= 0) ::close(fd);
#endif
        EXPECT_EQ(report.shortfall.missing, missing) << failure;
        EXPECT_EQ(report.shortfall.damaged, damaged) << failure;
        EXPECT_EQ(report.shortfall.hasRecovery, GetParam().hasRecovery);
        EXPECT_EQ(report.shortfall.stillNeeded, GetParam().stillNeeded);
    }
}

void WithoutRecoveryFiles(const RecoveredSet& set)
{
    fs::remove(set.dir / "src.rec000");
    fs::remove(set.dir / "src.rec001");
}

INSTANTIATE_TEST_SUITE_P(Sets, GlueShortfallTest,
                         ::testing::Values(ShortOf{"DamagedBeyondRepair",
                                                   [](const RecoveredSet& set) {
                                                       set.Flip("src.000", 50), set.Flip("src.003", 50),
                                                           set.Flip("src.006", 50), set.Flip("src.001", 50);
                                                   },
                                                   {},
                                                   {0, 1, 3, 6},
                                                   true,
                                                   1},
                                           ShortOf{"LostBeyondRepair",
                                                   [](const RecoveredSet& set) {
                                                       set.Lose({0, 3, 6});
                                                       fs::remove(set.dir / "src.rec001");
                                                   },
                                                   {0, 3, 6},
                                                   {},
                                                   true,
                                                   2},
                                           ShortOf{"LostWithoutRecoveryData",
                                                   [](const RecoveredSet& set) {
                                                       WithoutRecoveryFiles(set);
                                                       set.Lose({2, 9});
                                                   },
                                                   {2, 9},
                                                   {},
                                                   false,
                                                   0},
                                           ShortOf{"DamagedWithoutRecoveryData",
                                                   [](const RecoveredSet& set) {
                                                       WithoutRecoveryFiles(set);
                                                       set.Flip("src.004", 50);
                                                   },
                                                   {},
                                                   {4},
                                                   false,
                                                   0}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a piece missing, no glue can leave it out, and the text says so.
TEST(RecoveryTest, ALostSetBeyondRepairSaysNoGlueCanDoWithoutIt)
{
    RecoveredSet set;
    set.Lose({0, 3, 6});
    fs::remove(set.dir / "src.rec001");
    std::string failure;
    EXPECT_FALSE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure, {}, {false}));
    EXPECT_THAT(failure, HasSubstr("try again: \"" + set.piece(0) + "\", \"" + set.piece(3) + "\", \"" + set.piece(6) +
                                   "\", \"" +
                                   set.dir / "src.rec001\".\nWithout them the file cannot "
                                             "be glued, not even with the command line"));
    EXPECT_THAT(failure, Not(HasSubstr("Or glue the pieces as they are")));
}

TEST(RecoveryTest, GlueOfAnUncheckableSetSaysHowToGlueItUnchecked)
{
    RecoveredSet set;
    fs::remove(set.dir / "src.sha256");
    WriteBytes(set.dir / "src.rec000", {});
    WriteBytes(set.dir / "src.rec001", {});
    std::string failure;
    // Verify gives the glue's verdict: not a set it could call sound.
    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.tem", report, failure));
    EXPECT_THAT(report.problems, Contains(HasSubstr("its recovery data could not be read")));
    EXPECT_FALSE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure, {}, {false}));
    EXPECT_THAT(failure, HasSubstr("its recovery data could not be read"));
    EXPECT_THAT(failure, HasSubstr("To glue them unchecked, as a set without checksums, move these files away: \"" +
                                   set.dir / "src.rec000\", \"" + set.dir / "src.rec001\""));
    EXPECT_FALSE(support::Exists(set.dir / "out"));

    fs::remove(set.dir / "src.rec000");
    fs::remove(set.dir / "src.rec001");
    EXPECT_TRUE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure, {}, {false})) << failure;
    EXPECT_EQ(ReadBytes(set.dir / "out"), set.content);
}

#if !defined(_WIN32)  // POSIX only: a child process with a lowered RLIMIT_NOFILE
// With few descriptors to spare, a set of many pieces is still glued or
// repaired: what a glue held open goes back before its recovery files are
// opened, a repair opens pieces again past its budget, and running out is
// never taken for a damaged piece.
enum class Run { GlueToFile, GlueToStream, Repair };

struct FewDescriptorsCase {
    const char* name;
    std::size_t length;
    std::int32_t pieceSize;
    double percent;
    std::function<void(const TempDir&)> damage;
    Run run;
    // Descriptors allowed past those open: every piece's and a few more
    // (the most a glue holds open), or only a few.
    bool roomForEveryPiece;
};

void PrintTo(const FewDescriptorsCase& c, std::ostream* os) { *os << c.name; }

class FewDescriptorsTest : public ::testing::TestWithParam<FewDescriptorsCase> {};

TEST_P(FewDescriptorsTest, SucceedsAsWithMany)
{
    const FewDescriptorsCase& c = GetParam();
    TempDir dir;
    const Bytes content = Pattern(c.length, 9);
    WriteBytes(dir / "f", content);
    std::string failure;
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = c.percent;
    ASSERT_TRUE(Module1::SplitFile(dir / "f", 0, failure, c.pieceSize, {}, options)) << failure;
    c.damage(dir);
    const std::int64_t pieces = static_cast<std::int64_t>((c.length + c.pieceSize - 1) / c.pieceSize);

    const std::uint64_t room = c.roomForEveryPiece ? static_cast<std::uint64_t>(pieces) + 70 : 30;
    const auto outcome = support::RunInChild({room, std::nullopt}, [&] {
        bool done = false;
        if (c.run == Run::Repair) {
            Module1::RepairReport report;
            Module1::RepairOptions repair;
            repair.syncToDisk = false;
            done = Module1::RepairSet(dir / "f.tem", report, failure, {}, repair);
        } else {
            Module1::GlueOptions glue;
            glue.syncToDisk = false;
            int fd = -1;
            if (c.run == Run::GlueToStream) {
                fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                glue.outputDescriptor = fd;
            }
            std::string note;
            done = Module1::GlueFile(dir / "f.tem", fd >= 0 ? "" : dir / "out", failure, {}, glue, note);
        }
        if (!done) WriteBytes(dir / "failure", Bytes(failure.begin(), failure.end()));
        return done ? 0 : 1;
    });
    ASSERT_TRUE(outcome.exited) << outcome.signal;
    if (outcome.status != 0) {
        const Bytes why = ReadBytes(dir / "failure");
        FAIL() << std::string(why.begin(), why.end());
    }
    if (c.run == Run::Repair) {
        Module1::VerifyReport report;
        EXPECT_TRUE(Module1::VerifySet(dir / "f.tem", report, failure)) << Module1::VerifyVerdict(report);
    } else {
        EXPECT_TRUE(ReadBytes(dir / "out") == content);
    }
}

// 245 pieces with 60 % recovery data, half of the first 140 damaged and the
// checksum file lost: only the recovery data, in many files, can check them.
void DamageHalfWithoutChecksums(const TempDir& dir)
{
    fs::remove(dir / "f.sha256");
    for (int k = 0; k < 140; k += 2) {
        Bytes piece = ReadBytes(PieceName(dir / "f", k));
        piece.at(1000) ^= 0x5a;
        WriteBytes(PieceName(dir / "f", k), piece);
    }
}

void RemoveRecoveryFilesButFirst(const TempDir& dir)
{
    for (std::uint32_t f = 1; fs::exists(RecoveryName(dir / "f", f)); ++f) fs::remove(RecoveryName(dir / "f", f));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FewDescriptorsTest,
    ::testing::Values(FewDescriptorsCase{"GlueCheckedByManyRecoveryFiles", 1000000, 4096, 60,
                                         DamageHalfWithoutChecksums, Run::GlueToFile, true},
                      FewDescriptorsCase{"StreamGlueCheckedByManyRecoveryFiles", 1000000, 4096, 60,
                                         DamageHalfWithoutChecksums, Run::GlueToStream, true},
                      // 74 pieces in one group, one of them lost.
                      FewDescriptorsCase{"RepairOfALargeGroup", 3000000, 40960, 10,
                                         [](const TempDir& dir) { fs::remove(PieceName(dir / "f", 50)); }, Run::Repair,
                                         false},
                      // The recovery files made again as the pieces are checked.
                      FewDescriptorsCase{"RepairRemakingRecoveryFiles", 3000000, 40960, 10, RemoveRecoveryFilesButFirst,
                                         Run::Repair, false},
                      FewDescriptorsCase{"RepairRemakingRecoveryFilesHeldOpen", 3000000, 40960, 10,
                                         RemoveRecoveryFilesButFirst, Run::Repair, true},
                      // 100 pieces of 300 KiB with 60 recovery blocks, too many for their
                      // sums: 40 recovery files written again a column at a time while
                      // pieces are held open, or 50 pieces rebuilt at once, each file
                      // being written taking descriptors of its own.
                      FewDescriptorsCase{"RepairRemakingFortyRecoveryFilesByColumns", 30720000, 307200, 60,
                                         [](const TempDir& dir) {
                                             for (std::uint32_t f = 0; f < 40; ++f)
                                                 fs::remove(RecoveryName(dir / "f", f));
                                         },
                                         Run::Repair, true},
                      FewDescriptorsCase{"RepairOfFiftyLostPieces", 30720000, 307200, 60,
                                         [](const TempDir& dir) {
                                             for (int k = 10; k < 60; ++k) fs::remove(PieceName(dir / "f", k));
                                         },
                                         Run::Repair, true}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// A repair stopped once a rebuilt piece is in place says so: the user must
// know what changed although the repair did not finish.
TEST(RecoveryTest, StoppedRepairNamesWhatItPutBack)
{
    RecoveredSet set;
    set.Lose({1});
    Module1::RepairReport repaired;
    Module1::RepairOptions options;
    options.syncToDisk = false;
    std::string failure;
    // Stops at the first report after the lost piece is back in place.
    const std::string lost = set.piece(1);
    const Progress stopAtTheEnd = [&lost](std::uint64_t, std::uint64_t) { return !support::Exists(lost); };
    EXPECT_FALSE(Module1::RepairSet(set.dir / "src.tem", repaired, failure, stopAtTheEnd, options));
    EXPECT_THAT(failure, HasSubstr("The repair was stopped before it finished"));
    EXPECT_THAT(failure, HasSubstr("rebuilt \"" + set.piece(1) + "\""));
    EXPECT_EQ(ReadBytes(set.piece(1)), set.original.at("src.001"));
}

}  // namespace
}  // namespace quorvel
