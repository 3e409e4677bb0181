// One table of the mishaps that befall a set's files after its split: each
// row is verified, glued and repaired from every file that may name the
// set (its template, checksum file, recovery file), and each entry point
// must give the same verdict, the same glue and the same repair, with no
// file changed that nothing should change.

#include "file_bytes.h"
#include "operations.h"
#include "split_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Pattern;
using support::ReadBytes;
using support::SplitWorld;

// 20 pieces of 100 bytes, the last of 50.
constexpr std::size_t kLength = 1950;

Bytes Content(unsigned seed) { return Pattern(kLength, seed); }

// The files of the set split as `base` (relative to the world's root):
// "base.000" ..., "base.tem", "base.sha256", "base.rec000" ...
std::vector<std::string> SetFiles(const SplitWorld& world, const std::string& base, const std::string& only = "")
{
    std::vector<std::string> names;
    const fs::path folder = fs::path(world / base).parent_path();
    const std::string prefix = fs::path(base).filename().string() + "." + only;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(fs::path(base).parent_path().empty() ? name
                                                                 : (fs::path(base).parent_path() / name).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A's recovery files gone.
void RemoveRecoveryFilesOfA(const SplitWorld& world)
{
    for (const auto& name : SetFiles(world, "A/week.tar", "rec")) world.Remove(name);
}

// B's recovery files copied over A's, under A's names (which are B's too).
void CopyRecoveryFilesOfBToA(const SplitWorld& world)
{
    for (const auto& name : SetFiles(world, "B/week.tar", "rec"))
        world.Copy(name, "A/" + fs::path(name).filename().string());
}

// B's checksum file and recovery files copied over A's.
void CopySideFilesOfBToA(const SplitWorld& world)
{
    world.Copy("B/week.tar.sha256", "A/week.tar.sha256");
    CopyRecoveryFilesOfBToA(world);
}

// A's checksum and recovery files lost, and B's recovery files copied in:
// B's recovery data is all A has.
void OnlyRecoveryDataOfB(const SplitWorld& world)
{
    world.Remove("A/week.tar.sha256");
    RemoveRecoveryFilesOfA(world);
    CopyRecoveryFilesOfBToA(world);
}

// B's side files copied over A's, and a piece of A lost: a glue turns to
// the recovery data for it.
void SideFilesOfBAndAPieceLost(const SplitWorld& world)
{
    CopySideFilesOfBToA(world);
    world.Remove("A/week.tar.005");
}

void MoveSet(const SplitWorld& world, const std::string& from, const std::string& toFolder)
{
    for (const auto& name : SetFiles(world, from))
        world.Move(name, toFolder + "/" + fs::path(name).filename().string());
}

// The checksum file of `base` made to list another digest for `name`.
void MisstateDigest(const SplitWorld& world, const std::string& base, const std::string& name)
{
    const Bytes bytes = ReadBytes(world / (base + ".sha256"));
    std::string text(bytes.begin(), bytes.end());
    const auto at = text.find("  " + name + "\n");
    if (at == std::string::npos) throw std::runtime_error(name + " is not listed");
    char& digit = text[text.rfind('\n', at) + 1];
    digit = digit == '0' ? '1' : '0';
    support::WriteBytes(world / (base + ".sha256"), Bytes(text.begin(), text.end()));
}

// Edits the template of the set at `base` to lie: `delta` added to its
// piece count (at `offset` 0) or to its first number (at `offset` 2), both
// after the recorded path.
void EditTemplate(const SplitWorld& world, const std::string& base, std::size_t offset, int delta)
{
    Bytes bytes = ReadBytes(world / (base + ".tem"));
    const std::size_t at = 6 + (bytes.at(4) | (bytes.at(5) << 8)) + offset;
    bytes.at(at) = static_cast<unsigned char>(bytes.at(at) + delta);
    support::WriteBytes(world / (base + ".tem"), bytes);
}

enum class Verdict { Whole, Repairable, Beyond };
enum class Repair { ChangesNothing, MakesWhole, Refused };

std::ostream& operator<<(std::ostream& os, Verdict verdict)
{
    return os << (verdict == Verdict::Whole        ? "whole"
                  : verdict == Verdict::Repairable ? "repairable"
                                                   : "beyond repair");
}

struct Mishap {
    const char* name;
    std::function<void(SplitWorld&)> make;                     // the sets, whole
    std::function<void(const SplitWorld&)> befall;             // what happened to them
    std::vector<std::pair<const char*, const char*>> entries;  // what names the set: a label, the file
    Verdict verdict;
    Repair repair;
    std::optional<unsigned> glued;  // the seed of what a glue yields; nothing: it refuses
};

// Two splits of week.tar, of the same length and options, in A and B.
void TwoSplits(SplitWorld& world)
{
    world.Split("A/week.tar", Content(1));
    world.Split("B/week.tar", Content(2));
}

// f.bin split, its set moved to moved/, and f.bin split again in place.
void MovedAndSplitAgain(SplitWorld& world)
{
    world.Split("f.bin", Content(1));
    MoveSet(world, "f.bin", "moved");
    world.Split("f.bin", Content(2));
}

const std::vector<std::pair<const char*, const char*>> kMovedEntries = {
    {"Template", "moved/f.bin.tem"}, {"ChecksumFile", "moved/f.bin.sha256"}, {"RecoveryFile", "moved/f.bin.rec000"}};

// week.tar split in A (and another of the same name and length in B).
const std::vector<std::pair<const char*, const char*>> kEntries = {
    {"Template", "A/week.tar.tem"}, {"ChecksumFile", "A/week.tar.sha256"}, {"RecoveryFile", "A/week.tar.rec000"}};
const std::vector<std::pair<const char*, const char*>> kEntriesButRecovery = {{"Template", "A/week.tar.tem"},
                                                                              {"ChecksumFile", "A/week.tar.sha256"}};
const std::vector<std::pair<const char*, const char*>> kEntriesButChecksumFile = {
    {"Template", "A/week.tar.tem"}, {"RecoveryFile", "A/week.tar.rec000"}};

// The same with recovery data enough to rebuild every piece.
void TwoSplitsEachRebuildable(SplitWorld& world)
{
    world.Split("A/week.tar", Content(1), 100, 110);
    world.Split("B/week.tar", Content(2), 100, 110);
}

// The same, B's pieces of 98 bytes: as many pieces, none of A's length.
void TwoSplitsOfOtherPieceSizes(SplitWorld& world)
{
    world.Split("A/week.tar", Content(1), 100, 110);
    world.Split("B/week.tar", Content(2), 98, 110);
}

// week.tar split in A and B, with copies of A's template, checksum file
// and first recovery file named in upper case: where the file system
// ignores case they are those very files, and nothing is copied.
void TwoSplitsNamedInUpperCase(SplitWorld& world)
{
    TwoSplits(world);
    for (const auto& [from, to] :
         {std::pair{"A/week.tar.tem", "A/week.tar.TEM"}, std::pair{"A/week.tar.sha256", "A/week.tar.SHA256"},
          std::pair{"A/week.tar.rec000", "A/week.tar.REC000"}})
        if (!fs::exists(world / to)) world.Copy(from, to);
}

const std::vector<std::pair<const char*, const char*>> kUpperCaseEntries = {
    {"Template", "A/week.tar.TEM"}, {"ChecksumFile", "A/week.tar.SHA256"}, {"RecoveryFile", "A/week.tar.REC000"}};

const Mishap kMishaps[] = {
    // A's checksum and recovery files lost, B's recovery files copied in
    // by mistake: they must never rewrite A's pieces, nor make A's glue B's.
    {"ForeignRecoveryData", TwoSplits, OnlyRecoveryDataOfB, kEntriesButChecksumFile, Verdict::Beyond, Repair::Refused,
     std::nullopt},
    // The set named by any of its files is the one in moved/, not the
    // newer split at the path it records.
    {"MovedSetLostAPiece", MovedAndSplitAgain, [](const SplitWorld& world) { world.Remove("moved/f.bin.004"); },
     kMovedEntries, Verdict::Repairable, Repair::MakesWhole, 1},
    // The set's recovery data gone or another split's: every piece matches
    // the checksum file, which lists the recovery files, so they are
    // written again from the pieces, byte for byte as the split wrote them.
    {"RecoveryFilesLost", TwoSplits, [](const SplitWorld& world) { RemoveRecoveryFilesOfA(world); },
     kEntriesButRecovery, Verdict::Repairable, Repair::MakesWhole, 1},
    {"RecoveryFilesForeign", TwoSplits, [](const SplitWorld& world) { CopyRecoveryFilesOfBToA(world); },
     kEntriesButRecovery, Verdict::Repairable, Repair::MakesWhole, 1},
    // Not protected and a piece lost: nothing can rebuild it.
    {"RecoveryFilesAndAPieceLost", TwoSplits,
     [](const SplitWorld& world) {
         RemoveRecoveryFilesOfA(world);
         world.Remove("A/week.tar.004");
     },
     kEntriesButRecovery, Verdict::Beyond, Repair::Refused, std::nullopt},
    // Not protected and a piece damaged in its data: found as the recovery
    // data would be written from it, and nothing is written.
    {"RecoveryFilesLostAndAPieceDamaged", TwoSplits,
     [](const SplitWorld& world) {
         RemoveRecoveryFilesOfA(world);
         world.Flip("A/week.tar.004", 40);
     },
     kEntriesButRecovery, Verdict::Beyond, Repair::Refused, std::nullopt},
    // B's checksum file and recovery files copied over A's: they agree with
    // each other and with no piece of A, and could rebuild every piece.
    // They are B's, never the means to rewrite A's pieces into B's file.
    {"ChecksumAndRecoveryFilesOfAnotherSplit", TwoSplitsEachRebuildable,
     [](const SplitWorld& world) { CopySideFilesOfBToA(world); }, kEntries, Verdict::Beyond, Repair::Refused,
     std::nullopt},
    // The same with a piece of A lost: the glue turns to the recovery data
    // for it, which must not rebuild A's pieces into B's file either.
    {"ChecksumAndRecoveryFilesOfAnotherSplitAPieceLost", TwoSplitsEachRebuildable, SideFilesOfBAndAPieceLost, kEntries,
     Verdict::Beyond, Repair::Refused, std::nullopt},
    {"RecoveryDataOfAnotherSplitAPieceLost", TwoSplitsEachRebuildable,
     [](const SplitWorld& world) {
         OnlyRecoveryDataOfB(world);
         world.Remove("A/week.tar.005");
     },
     kEntriesButChecksumFile, Verdict::Beyond, Repair::Refused, std::nullopt},
    // The same where B's pieces are of another length than A's: no piece of
    // A is of the length B's files record, and still none is B's.
    {"ChecksumAndRecoveryFilesOfAnotherPieceSize", TwoSplitsOfOtherPieceSizes,
     [](const SplitWorld& world) { CopySideFilesOfBToA(world); }, kEntries, Verdict::Beyond, Repair::Refused,
     std::nullopt},
    {"RecoveryDataOfAnotherPieceSize", TwoSplitsOfOtherPieceSizes, OnlyRecoveryDataOfB, kEntriesButChecksumFile,
     Verdict::Beyond, Repair::Refused, std::nullopt},
    {"ChecksumAndRecoveryFilesOfAnotherPieceSizeAPieceLost", TwoSplitsOfOtherPieceSizes, SideFilesOfBAndAPieceLost,
     kEntries, Verdict::Beyond, Repair::Refused, std::nullopt},
    // Named in another case of its suffix: the same set, whichever file.
    {"NamedInUpperCase", TwoSplitsNamedInUpperCase, [](const SplitWorld&) {}, kUpperCaseEntries, Verdict::Whole,
     Repair::ChangesNothing, 1},
    {"NamedInUpperCaseLostAPiece", TwoSplitsNamedInUpperCase,
     [](const SplitWorld& world) { world.Remove("A/week.tar.004"); }, kUpperCaseEntries, Verdict::Repairable,
     Repair::MakesWhole, 1},
    {"NamedInUpperCaseRecoveryFilesLost",
     TwoSplitsNamedInUpperCase,
     [](const SplitWorld& world) { RemoveRecoveryFilesOfA(world); },
     {{"Template", "A/week.tar.TEM"}, {"ChecksumFile", "A/week.tar.SHA256"}},
     Verdict::Repairable,
     Repair::MakesWhole,
     1},
    // Bytes after its blocks: not the file its split wrote, and written
    // again rather than listed as it is.
    {"RecoveryFileGrew", TwoSplits,
     [](const SplitWorld& world) {
         Bytes bytes = ReadBytes(world / "A/week.tar.rec000");
         bytes.push_back('!');
         support::WriteBytes(world / "A/week.tar.rec000", bytes);
     },
     kEntries, Verdict::Repairable, Repair::MakesWhole, 1},
    // A checksum file that disagrees with the recovery data and the pieces,
    // which agree: it is the damaged file, and a repair writes it again.
    {"ChecksumLineOfTheFileAltered", TwoSplits,
     [](const SplitWorld& world) { MisstateDigest(world, "A/week.tar", "week.tar"); }, kEntries, Verdict::Repairable,
     Repair::MakesWhole, 1},
    {"ChecksumLineOfAPieceAltered", TwoSplits,
     [](const SplitWorld& world) { MisstateDigest(world, "A/week.tar", "week.tar.003"); }, kEntries,
     Verdict::Repairable, Repair::MakesWhole, 1},
    // A template edited to lie: the recovery data and the checksum file,
    // which the pieces match, outweigh it, whichever file names the set.
    {"TemplatePieceCountEdited", TwoSplits, [](const SplitWorld& world) { EditTemplate(world, "A/week.tar", 0, -1); },
     kEntries, Verdict::Repairable, Repair::MakesWhole, 1},
    {"TemplateFirstNumberEdited", TwoSplits, [](const SplitWorld& world) { EditTemplate(world, "A/week.tar", 2, 1); },
     kEntries, Verdict::Repairable, Repair::MakesWhole, 1},
    {"MovedSetWhole", MovedAndSplitAgain, [](const SplitWorld&) {}, kMovedEntries, Verdict::Whole,
     Repair::ChangesNothing, 1},
};

struct EntryPoint {
    const Mishap* mishap;
    const char* label;
    const char* file;
};

void PrintTo(const EntryPoint& entry, std::ostream* os) { *os << entry.mishap->name << " named by " << entry.file; }

std::vector<EntryPoint> EveryEntryPoint()
{
    std::vector<EntryPoint> all;
    for (const auto& mishap : kMishaps)
        for (const auto& [label, file] : mishap.entries) all.push_back({&mishap, label, file});
    return all;
}

Verdict VerifyFrom(const std::string& named, std::string& said)
{
    Module1::VerifyReport report;
    std::string failure;
    const bool whole = Module1::VerifySet(named, report, failure);
    EXPECT_EQ(failure, "");
    said = Module1::VerifyVerdict(report);
    for (const auto& problem : report.problems) said += "\n  " + problem;
    return whole ? Verdict::Whole : report.repairable ? Verdict::Repairable : Verdict::Beyond;
}

class MishapTest : public ::testing::TestWithParam<EntryPoint> {};

TEST_P(MishapTest, VerifyGlueAndRepairAgreeFromEveryEntryPoint)
{
    const Mishap& mishap = *GetParam().mishap;
    SplitWorld world;
    mishap.make(world);
    const auto whole = world.Files();
    mishap.befall(world);
    const auto befallen = world.Files();
    const std::string named = world / GetParam().file;

    std::string said;
    EXPECT_EQ(VerifyFrom(named, said), mishap.verdict) << said;
    EXPECT_EQ(world.Files(), befallen) << "a verify writes nothing";

    std::string failure;
    std::string note;
    Module1::GlueOptions glueOptions;
    glueOptions.syncToDisk = false;
    const bool glued = Module1::GlueFile(named, world / "out", failure, {}, glueOptions, note);
    if (mishap.glued) {
        EXPECT_TRUE(glued) << failure;
        if (glued) {
            EXPECT_EQ(ReadBytes(world / "out"), Content(*mishap.glued));
        }
    } else {
        EXPECT_FALSE(glued) << "glued what no file of the set can vouch for";
        EXPECT_NE(failure, "");
    }
    if (support::Exists(world / "out")) fs::remove(world / "out");
    EXPECT_EQ(world.Files(), befallen) << "a glue changes no file of the set";

    Module1::RepairReport repaired;
    Module1::RepairOptions repairOptions;
    repairOptions.syncToDisk = false;
    failure.clear();
    const bool repairRan = Module1::RepairSet(named, repaired, failure, {}, repairOptions);
    switch (mishap.repair) {
    case Repair::ChangesNothing:
        EXPECT_TRUE(repairRan) << failure;
        EXPECT_THAT(repaired.done, ::testing::IsEmpty());
        EXPECT_EQ(world.Files(), befallen) << "a verify that found the set whole promised a repair changes nothing";
        break;
    case Repair::MakesWhole:
        EXPECT_TRUE(repairRan) << failure;
        EXPECT_EQ(world.Files(), whole) << "every file as its split wrote it, and nothing else touched";
        EXPECT_EQ(VerifyFrom(named, said), Verdict::Whole) << said;
        break;
    case Repair::Refused:
        EXPECT_FALSE(repairRan);
        EXPECT_NE(failure, "");
        EXPECT_EQ(world.Files(), befallen) << "a refused repair changes nothing";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Mishaps, MishapTest, ::testing::ValuesIn(EveryEntryPoint()), [](const auto& info) {
    return std::string(info.param.mishap->name) + "_" + info.param.label;
});

}  // namespace
}  // namespace quorvel
