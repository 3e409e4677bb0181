#include "file_bytes.h"
#include "formats/file_names.h"
#include "formats/template_format.h"
#include "operations.h"
#include "temp_dir.h"
#include "template_files.h"

#if !defined(_WIN32)
#include "child_process.h"

#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <filesystem>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Exists;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::TempDir;
using support::TemplateBytes;
using support::WriteBytes;
using support::WriteTemplateFile;
using ::testing::HasSubstr;

// Small enough that piece counts are easy to work out: 350 bytes give .000 to .003, the last
// holding 50 bytes. The suffix lists, hand-written templates and expected messages below rely on
// this value, so changing it means changing them as well.
constexpr std::int32_t kSmallPiece = 100;

// A folder holding "src" split into pieces of kSmallPiece bytes, without
// recovery data: what a glue does with recovery data is in recovery_test.cpp.
class SplitSet {
public:
    explicit SplitSet(std::size_t length, std::int32_t firstNumber = 0) : content(Pattern(length, 3))
    {
        // The source has to be on disk before the split, which reads it and puts the pieces, the
        // checksum file and the template beside it.
        WriteBytes(source(), content);
        std::string failure;
        Module1::SplitOptions options;
        options.recoveryPercent = 0;
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed split
        // is thrown and GoogleTest reports it as a failure of the test being run.
        if (!Module1::SplitFile(source(), firstNumber, failure, kSmallPiece, {}, options))
            throw std::runtime_error(failure);
    }
    std::string source() const { return dir / "src"; }
    std::string templ() const { return dir / "src.tem"; }

    TempDir dir;
    // The bytes that were split, kept in memory so that a test can overwrite or lose the source
    // and still know what the glue must give back.
    Bytes content;
};

// Glues without a progress callback. Tests that stop a glue part way call Module1::GlueFile
// themselves, because they must pass one.
bool Glue(const std::string& templ, const std::string& output, std::string& failure)
{
    return Module1::GlueFile(templ, output, failure);
}

struct RoundTripCase {
    std::size_t length;
    std::int32_t firstNumber;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.length << " bytes from " << c.firstNumber; }

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, GlueGivesBackTheSplitFile)
{
    SplitSet set(GetParam().length, GetParam().firstNumber);
    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), set.dir / "out", failure)) << failure;
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadBytes(set.dir / "out"), set.content);
}

// The lengths cover a tiny last piece (102 is 100 + 2), an exact multiple (200 gives two full
// pieces), a last piece one byte short (299) and 101 pieces (10007). 450 bytes from 998 make
// pieces 998 to 1002, crossing from three digits to four. 250 bytes from 2147483645 make three
// pieces, the last numbered 2147483647, the largest 32-bit signed value.
INSTANTIATE_TEST_SUITE_P(Sets, RoundTripTest,
                         ::testing::Values(RoundTripCase{102, 0}, RoundTripCase{200, 0}, RoundTripCase{299, 0},
                                           RoundTripCase{350, 0}, RoundTripCase{10007, 0}, RoundTripCase{450, 998},
                                           RoundTripCase{250, 2147483645}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name to be unique, for example "Bytes450From998".
                             return "Bytes" + std::to_string(info.param.length) + "From" +
                                    std::to_string(info.param.firstNumber);
                         });

TEST(GlueTest, NewFileGetsOrdinaryPermissions)
{
    SplitSet set(250);
    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), set.dir / "out", failure)) << failure;
    // The output is built in a temporary file that only its owner may read, so the mode has to be
    // widened before the file takes its final name. The check on others_read presumes a umask that
    // leaves that bit alone, such as 022.
    const auto perms = fs::status(set.dir / "out").permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none) << "temporary file's private mode leaked";
}

// The output may be the file that was split: it is rebuilt in place.
TEST(GlueTest, RebuildsTheSplitFileInPlace)
{
    SplitSet set(350);
    // With the source reduced to ten other bytes, the right content can only come from the pieces.
    WriteBytes(set.source(), Pattern(10, 5));
    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), set.source(), failure)) << failure;
    EXPECT_EQ(ReadBytes(set.source()), set.content);
    // Seven names: the source, four pieces, the checksum file and the template.
    EXPECT_EQ(set.dir.Listing().size(), 7u) << "stray files left behind";
}

// Where a set and its template may travel and still glue to the original.
struct TravelCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Moves or copies things from the set to `elsewhere`; returns the template to glue.
    std::function<std::string(const SplitSet&, const TempDir&)> arrange;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const TravelCase& c, std::ostream* os) { *os << c.name; }

class TravellingSetTest : public ::testing::TestWithParam<TravelCase> {};

// The output goes to the second folder, and the expected bytes are those of the original set even
// when `arrange` puts other pieces in that folder.
TEST_P(TravellingSetTest, GluesToTheOriginal)
{
    SplitSet set(350);
    TempDir elsewhere;
    const std::string templ = GetParam().arrange(set, elsewhere);
    std::string failure;
    ASSERT_TRUE(Glue(templ, elsewhere / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(elsewhere / "out"), set.content);
}

// Each case holds a function rather than ready paths, since the folders it works on exist only
// once the test body has made them.
const std::vector<TravelCase> kTravelCases = {
    TravelCase{"TemplateCopiedElsewhere",
               [](const SplitSet& s, const TempDir& e) {
                   // Only the template travels. It still records the path in the set's folder, and
                   // no pieces lie beside the copy, so they must be found at the recorded place.
                   fs::copy_file(s.templ(), e / "copy.tem");
                   return e / "copy.tem";
               }},
    TravelCase{"SetMovedWithItsTemplate",
               [](const SplitSet& s, const TempDir& e) {
                   // These are moves, not copies, so the recorded folder keeps no piece and the
                   // glue has to look beside the template. The checksum file stays behind, so the
                   // set must also glue without it. A rename cannot cross file systems, so both
                   // temporary folders must be on the same one.
                   for (const char* suffix : {".000", ".001", ".002", ".003", ".tem"})
                       fs::rename(s.source() + suffix, e / (std::string("src") + suffix));
                   return e / "src.tem";
               }},
    // Any failure at the recorded place sends the glue beside the
    // template: a file where a folder was recorded, a name too long, a
    // loop of links.
    TravelCase{"RecordedFolderIsAFile",
               [](const SplitSet& s, const TempDir& e) {
                   for (const char* suffix : {".000", ".001", ".002", ".003", ".sha256"})
                       fs::copy_file(s.source() + suffix, e / (std::string("src") + suffix));
                   // A regular file stands where the template records a folder, so opening
                   // "blocker/src.000" fails with "Not a directory" rather than the usual "No such
                   // file or directory".
                   WriteBytes(e / "blocker", {1});
                   // The fields are the length of the whole file, the recorded path, the number of
                   // pieces and the number of the first: 350 bytes in 4 pieces from 0.
                   WriteTemplateFile(e / "src.tem", {350, e / "blocker/src", 4, 0});
                   return e / "src.tem";
               }},
    TravelCase{"RecordedNameTooLong",
               [](const SplitSet& s, const TempDir& e) {
                   for (const char* suffix : {".000", ".001", ".002", ".003"})
                       fs::copy_file(s.source() + suffix, e / (std::string("src") + suffix));
                   // One path component of 300 bytes is over the usual limit of 255, so the lookup
                   // fails on the name itself, not because something is absent.
                   WriteTemplateFile(e / "src.tem", {350, e / (std::string(300, 'n') + "/src"), 4, 0});
                   return e / "src.tem";
               }},
#if !defined(_WIN32)  // POSIX only: symbolic links, which Windows gives only to administrators
    TravelCase{"RecordedFolderIsALinkLoop",
               [](const SplitSet& s, const TempDir& e) {
                   for (const char* suffix : {".000", ".001", ".002", ".003"})
                       fs::copy_file(s.source() + suffix, e / (std::string("src") + suffix));
                   // The link points to itself, so resolving any path through it fails with a loop
                   // error.
                   fs::create_symlink(e / "loop", e / "loop");
                   WriteTemplateFile(e / "src.tem", {350, e / "loop/src", 4, 0});
                   return e / "src.tem";
               }},
#endif
    TravelCase{"RecordedLocationWinsOverPiecesBesideTheTemplate", [](const SplitSet& s, const TempDir& e) {
                   // The copied template still records the set's own folder, where the real pieces
                   // remain. The pieces written beside it are well formed but hold 10 other bytes
                   // each, so using them could give at most 40 bytes and never the expected 350.
                   fs::copy_file(s.templ(), e / "src.tem");
                   for (const char* suffix : {".000", ".001", ".002", ".003"})
                       WriteBytes(e / (std::string("src") + suffix), PieceFileBytes(Pattern(10, 9)));
                   return e / "src.tem";
               }}};

INSTANTIATE_TEST_SUITE_P(Places, TravellingSetTest, ::testing::ValuesIn(kTravelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlueTest, SetSplitOnWindowsGluesBesideItsTemplate)
{
    TempDir dir;
    // Two pieces made by hand, 100 + 7 bytes, matching the 107 that the template records. The set
    // has no checksum file.
    const Bytes a = Pattern(100, 5), b = Pattern(7, 6);
    WriteBytes(dir / "movie.avi.000", PieceFileBytes(a));
    WriteBytes(dir / "movie.avi.001", PieceFileBytes(b));
    // The recorded path uses backslashes. To find "movie.avi.000" beside the template, the glue
    // must take the name after the last backslash, even on a system where a backslash is an
    // ordinary character.
    const auto tem = EncodeTemplate(TemplateHeader{107, "C:\\data\\movie.avi", 2, 0});
    WriteBytes(dir / "movie.avi.tem", Bytes(tem.begin(), tem.end()));
    std::string failure;
    ASSERT_TRUE(Glue(dir / "movie.avi.tem", dir / "movie.avi", failure)) << failure;
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(ReadBytes(dir / "movie.avi"), expected);
}

#if !defined(_WIN32)  // POSIX only: on Windows a backslash is a folder separator
// A Linux name may hold a backslash; it is not a Windows folder separator.
TEST(GlueTest, NameWithABackslashIsFoundBesideItsTemplate)
{
    TempDir dir, elsewhere;
    const Bytes content = Pattern(250, 8);
    WriteBytes(dir / "back\\slash", content);
    std::string failure;
    Module1::SplitOptions options;
    options.recoveryPercent = 0;
    ASSERT_TRUE(Module1::SplitFile(dir / "back\\slash", 0, failure, kSmallPiece, {}, options)) << failure;
    // All five files move, so the recorded folder keeps only the source and the search must go
    // beside the template. There the whole name "back\slash" has to be used; cutting at the
    // backslash would look for "slash.000" and find nothing.
    for (const char* suffix : {".000", ".001", ".002", ".sha256", ".tem"})
        fs::rename(dir / (std::string("back\\slash") + suffix), elsewhere / (std::string("back\\slash") + suffix));
    ASSERT_TRUE(Glue(elsewhere / "back\\slash.tem", elsewhere / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(elsewhere / "out"), content);
}
#endif

// Neither place holds the whole set: the failure names what is missing in
// the place that came closest.
TEST(GlueTest, MissingPieceIsNamedWhereTheSetCameClosest)
{
    SplitSet set(650);
    TempDir elsewhere;
    for (const char* suffix : {".000", ".001", ".002", ".003", ".004", ".006", ".tem"})
        fs::rename(set.source() + suffix, elsewhere / (std::string("src") + suffix));
    std::string failure;
    EXPECT_FALSE(Glue(elsewhere / "src.tem", elsewhere / "out", failure));
    EXPECT_THAT(failure, HasSubstr(elsewhere / "src.005\": missing"));
}

TEST(GlueTest, PiecesMovedAwayFromBothPlacesAreNotFound)
{
    SplitSet set(250);
    TempDir elsewhere;
    fs::rename(set.source() + ".001", elsewhere / "src.001");
    std::string failure;
    EXPECT_FALSE(Glue(set.templ(), set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr(set.source() + ".001\": missing"));
    EXPECT_THAT(failure, HasSubstr("so nothing was glued and \"" + set.dir / "out" + "\" was not created"));
    EXPECT_FALSE(Exists(set.dir / "out"));
}

// In a set written without a checksum file, a hand-made piece of another
// length no longer adds up to the length the template records: the glue
// refuses it, as verify does, instead of writing a file of another length
// than the one split.
TEST(GlueTest, HandWrittenPieceOfAnotherLengthIsRefused)
{
    SplitSet set(250);
    // Removing the checksums leaves the sum of the piece lengths as the check under test: 100 + 3
    // + 50 is 153, against the 250 recorded.
    std::filesystem::remove(set.dir / "src.sha256");
    WriteBytes(set.source() + ".001", PieceFileBytes(Pattern(3, 7)));
    std::string failure;
    EXPECT_FALSE(Glue(set.templ(), set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("The pieces hold 153 data bytes in all, which does not agree with the length"));
    EXPECT_FALSE(Exists(set.dir / "out"));
}

TEST(GlueTest, LongerOldOutputKeepsNoTail)
{
    SplitSet set(250);
    // Writing over this file without truncating it would leave 99750 old bytes after the 250 new
    // ones.
    WriteBytes(set.dir / "out", Pattern(100000, 8));
    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), set.dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(set.dir / "out"), set.content);
}

#if !defined(_WIN32)  // POSIX only: symbolic links, which Windows gives only to administrators
TEST(GlueTest, OutputThroughALinkReplacesTheLinkedFile)
{
    SplitSet set(250);
    WriteBytes(set.dir / "real", Pattern(5, 8));
    // Renaming a finished temporary file onto the link's own name would replace the link and leave
    // "real" with its old bytes. The link has to be followed to its target first, which the two
    // checks at the end confirm.
    ASSERT_EQ(::symlink((set.dir / "real").c_str(), (set.dir / "link").c_str()), 0);
    std::string failure;
    ASSERT_TRUE(Glue(set.templ(), set.dir / "link", failure)) << failure;
    EXPECT_TRUE(fs::is_symlink(set.dir / "link"));
    EXPECT_EQ(ReadBytes(set.dir / "real"), set.content);
}
#endif

// Each case damages a set in its own way; the glue must name the culprit,
// change nothing and create nothing.
struct DamageCase {
    const char* name;
    std::function<std::string(const SplitSet&)> damage;  // returns the file to be named
    // Text that the failure message must contain, besides the quoted path of the file at fault.
    const char* complaint;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedSetTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSetTest, FailsNamingTheFileAndTouchesNothing)
{
    SplitSet set(350);
    const Bytes oldOutput = Pattern(42, 4);
    WriteBytes(set.dir / "out", oldOutput);
    const std::string culprit = GetParam().damage(set);
    // Listed after the damage, because the damage itself may remove files or replace them.
    const auto before = set.dir.Listing();
    std::string failure;
    EXPECT_FALSE(Glue(set.templ(), set.dir / "out", failure));
    // The quotes pin down the whole path: without them, a message about "src.001" would also match
    // a search for "src".
    EXPECT_THAT(failure, HasSubstr("\"" + culprit + "\""));
    EXPECT_THAT(failure, HasSubstr(GetParam().complaint));
    EXPECT_EQ(set.dir.Listing(), before);
    EXPECT_EQ(ReadBytes(set.dir / "out"), oldOutput);
}

const std::vector<DamageCase> kDamageCases = {
    DamageCase{"MissingPiece",
               [](const SplitSet& s) {
                   fs::remove(s.source() + ".002");
                   return s.source() + ".002";
               },
               "\": missing"},
    DamageCase{"MissingTemplate",
               [](const SplitSet& s) {
                   fs::remove(s.templ());
                   return s.templ();
               },
               "No such file or directory"},
    DamageCase{"TruncatedPiece",
               [](const SplitSet& s) {
                   // An intact full piece takes 110 bytes, a 10-byte header and 100 of data. Cut
                   // to 60 it keeps its header, which still promises 100 data bytes while only 50
                   // remain.
                   fs::resize_file(s.source() + ".001", 60);
                   return s.source() + ".001";
               },
               "it is 60 bytes long, but its header gives 100 data bytes"},
    DamageCase{"GarbageTemplate",
               [](const SplitSet& s) {
                   WriteBytes(s.templ(), {'h', 'i', 0xFF, 0xFF, 0xFF, 0xFF});
                   return s.templ();
               },
               "not a template file"},
    DamageCase{"TemplatePathRunsPastEnd",
               [](const SplitSet& s) {
                   WriteBytes(s.templ(), {1, 0, 0, 0, 0xFF, 0xFF, '/', 'x', 1, 0, 0, 0, 0, 0});
                   return s.templ();
               },
               "runs past the end"},
    DamageCase{"NoPieces",
               [](const SplitSet& s) {
                   WriteBytes(s.templ(), TemplateBytes({350, s.source(), 0, 0}));
                   return s.templ();
               },
               "records no pieces"},
    DamageCase{"NegativePieceCount",
               [](const SplitSet& s) {
                   // A negative count must meet the same refusal as zero, not turn into a huge
                   // unsigned number.
                   WriteBytes(s.templ(), TemplateBytes({350, s.source(), -4, 0}));
                   return s.templ();
               },
               "records no pieces"},
    DamageCase{"NumbersPastLargestLong",
               [](const SplitSet& s) {
                   // Four pieces from 2147483646 would end at 2147483649, past the largest 32-bit
                   // signed value, 2147483647. The round-trip case that ends exactly on that value
                   // must still work.
                   WriteBytes(s.templ(), TemplateBytes({350, s.source(), 4, 2147483646}));
                   return s.templ();
               },
               "out of range"},
    DamageCase{"PieceIsAFolder",
               [](const SplitSet& s) {
                   fs::remove(s.source() + ".001");
                   // On Linux a folder can be opened for reading and only the read fails, so a
                   // successful open does not prove that there is a piece.
                   fs::create_directory(s.source() + ".001");
                   return s.source() + ".001";
               },
               "Is a directory"},
#if !defined(_WIN32)  // POSIX only: FIFOs and /dev
    DamageCase{"PieceIsAFifo",
               [](const SplitSet& s) {
                   // Opening a FIFO for reading normally waits for a writer. None ever comes here,
                   // so a glue that simply opened it would hang instead of failing.
                   fs::remove(s.source() + ".001");
                   ::mkfifo((s.source() + ".001").c_str(), 0600);
                   return s.source() + ".001";
               },
               "not a regular file"},
    DamageCase{"PieceLinksToDevZero",
               [](const SplitSet& s) {
                   fs::remove(s.source() + ".003");
                   // The type to check is that of the link's target: /dev/zero never ends, so
                   // reading it to the end would not finish.
                   fs::create_symlink("/dev/zero", s.source() + ".003");
                   return s.source() + ".003";
               },
               "not a regular file"},
#endif
    DamageCase{"TemplateIsAFolder",
               [](const SplitSet& s) {
                   fs::remove(s.templ());
                   fs::create_directory(s.templ());
                   return s.templ();
               },
               "Is a directory"}};

INSTANTIATE_TEST_SUITE_P(Damage, DamagedSetTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A side file named in another case that is not there, where the file
// system tells names in another case apart: it is not found, whichever
// command names it, though the set's own file in its own case is there. A
// repair alone takes a template named that is not there for the one it
// writes again.
struct NotThereCase {
    const char* name;
    const char* suffix;
    bool repairRefuses;
};

void PrintTo(const NotThereCase& c, std::ostream* os) { *os << c.suffix; }

class SideFileNotThereTest : public ::testing::TestWithParam<NotThereCase> {};

TEST_P(SideFileNotThereTest, IsNotFound)
{
    SplitSet set(250);
    const std::string named = set.source() + GetParam().suffix;
    if (Exists(named)) GTEST_SKIP() << "this file system ignores case";
    const auto before = set.dir.Listing();
    const std::string notFound = "Cannot open \"" + named + "\": No such file or directory";
    std::string failure;
    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(named, report, failure)) << Module1::VerifyVerdict(report);
    EXPECT_THAT(failure, HasSubstr(notFound));
    failure.clear();
    EXPECT_FALSE(Glue(named, set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr(notFound));
    if (GetParam().repairRefuses) {
        failure.clear();
        Module1::RepairReport repaired;
        EXPECT_FALSE(Module1::RepairSet(named, repaired, failure));
        EXPECT_THAT(failure, HasSubstr(notFound));
    }
    EXPECT_EQ(set.dir.Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Names, SideFileNotThereTest,
                         ::testing::Values(NotThereCase{"ChecksumFileInUpperCase", ".SHA256", true},
                                           NotThereCase{"ChecksumFileInMixedCase", ".Sha256", true},
                                           NotThereCase{"TemplateInUpperCase", ".TEM", false},
                                           NotThereCase{"RecoveryFileInUpperCase", ".REC000", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlueTest, EmptyPathsFailAndCreateNothing)
{
    SplitSet set(250);
    const auto before = set.dir.Listing();
    std::string failure;
    EXPECT_FALSE(Glue("", set.dir / "out", failure));
    EXPECT_THAT(failure, HasSubstr("Cannot open \"\": No such file or directory"));
    // Both messages contain "No such file or directory", so text left from the first glue could
    // satisfy the second check.
    failure.clear();
    EXPECT_FALSE(Glue(set.templ(), "", failure));
    EXPECT_THAT(failure, HasSubstr("No such file or directory"));
    EXPECT_EQ(set.dir.Listing(), before);
}

struct BadOutputCase {
    const char* name;
    const char* output;  // relative to the set's folder
    const char* complaint;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const BadOutputCase& c, std::ostream* os) { *os << c.name; }

class BadOutputTest : public ::testing::TestWithParam<BadOutputCase> {};

// Refusals that hold even for root, who ignores file modes.
TEST_P(BadOutputTest, IsRefusedWithoutLeavingAnything)
{
    SplitSet set(250);
    // Made before the listing, so it counts as part of the folder's starting state.
    fs::create_directory(set.dir / "folder");
    const auto before = set.dir.Listing();
    std::string failure;
    EXPECT_FALSE(Glue(set.templ(), set.dir / GetParam().output, failure));
    EXPECT_THAT(failure, HasSubstr(GetParam().complaint));
    EXPECT_EQ(set.dir.Listing(), before);
}

// "new/" names nothing that exists, yet its trailing slash asks for a folder. "src.tem/out" treats
// the template, a regular file, as a folder.
INSTANTIATE_TEST_SUITE_P(Outputs, BadOutputTest,
                         ::testing::Values(BadOutputCase{"ExistingFolder", "folder", "\": it is a folder"},
                                           BadOutputCase{"TrailingSlash", "new/", "\": it is a folder"},
                                           BadOutputCase{"MissingFolder", "nowhere/out", "No such file or directory"},
                                           BadOutputCase{"UnderAFile", "src.tem/out", "Not a directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Left as it was" reassures about a file that was there; of a name with
// no file, a failed or stopped glue says that it was not created.
struct UntouchedCase {
    const char* name;
    bool outputThere;
    // True makes the progress callback end the glue; false leaves the callback willing and damages
    // a piece instead, so each case has a single cause of failure.
    bool stopped;  // else a piece is damaged
    const char* words;
};

void PrintTo(const UntouchedCase& c, std::ostream* os) { *os << c.name; }

class UntouchedOutputTest : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(UntouchedOutputTest, SaysLeftAsItWasOnlyOfAFileThatWasThere)
{
    const UntouchedCase& c = GetParam();
    SplitSet set(350);
    if (c.outputThere) WriteBytes(set.dir / "out", Pattern(42, 4));
    if (!c.stopped) {
        Bytes piece = ReadBytes(set.source() + ".001");
        // Offset 20 lies past the 10-byte header, in the data. Flipping one bit there keeps the
        // length and header intact, so only the checksum can tell that the piece is damaged.
        piece[20] ^= 1;
        WriteBytes(set.source() + ".001", piece);
    }
    std::string failure;
    // Returning false from the callback asks the glue to stop; returning true lets it go on.
    const Progress stop = [&](std::uint64_t, std::uint64_t) { return !c.stopped; };
    EXPECT_FALSE(Module1::GlueFile(set.templ(), set.dir / "out", failure, stop));
    // The slash binds tighter than the plus, so the closing quote and space are joined to the file
    // name first. The result is the quoted full path followed by the expected words.
    EXPECT_THAT(failure, HasSubstr("\"" + set.dir / "out\" " + c.words));
    EXPECT_EQ(Exists(set.dir / "out"), c.outputThere);
}

INSTANTIATE_TEST_SUITE_P(Outputs, UntouchedOutputTest,
                         ::testing::Values(UntouchedCase{"DamagedPieceFileThere", true, false, "was left as it was"},
                                           UntouchedCase{"DamagedPieceNoFile", false, false, "was not created"},
                                           UntouchedCase{"StoppedFileThere", true, true, "was left as it was"},
                                           UntouchedCase{"StoppedNoFile", false, true, "was not created"}),
                         [](const auto& info) { return std::string(info.param.name); });

// As on POSIX, Windows' null device is a device in any folder, never a
// file a glue makes there.
TEST(GlueTest, OutputOnADeviceIsRefused)
{
    SplitSet set(250);
    std::string failure;
#if defined(_WIN32)
    for (const std::string& device : {std::string("NUL"), std::string("nul"), set.dir / "NUL"}) {
        EXPECT_FALSE(Glue(set.templ(), device, failure));
        EXPECT_EQ(failure, "\"" + device + "\" is not a regular file");
    }
    EXPECT_EQ(set.dir.Listing().count("NUL"), 0u);
#else
    EXPECT_FALSE(Glue(set.templ(), "/dev/null", failure));
    EXPECT_THAT(failure, HasSubstr("not a regular file"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

TEST(GlueTest, StopLeavesTheOutputAsItWas)
{
    SplitSet set(10000);
    WriteBytes(set.dir / "out", Pattern(42, 4));
    const auto before = set.dir.Listing();
    std::string failure;
    // The callback refuses from its first call, so the glue ends before it is complete, with 10000
    // bytes in 100 pieces to go through.
    EXPECT_FALSE(
        Module1::GlueFile(set.templ(), set.dir / "out", failure, [](std::uint64_t, std::uint64_t) { return false; }));
    EXPECT_THAT(failure, HasSubstr("stopped"));
    EXPECT_THAT(failure, HasSubstr(set.dir / "out"));
    EXPECT_EQ(ReadBytes(set.dir / "out"), Pattern(42, 4));
    EXPECT_EQ(set.dir.Listing(), before);
}

#if !defined(_WIN32)  // POSIX only: a child process under rlimits
// A full disk, played by a file size limit in a child process: the write
// fails part way and the old output must survive whole.
TEST(GlueTest, FullDiskLeavesTheOutputUntouched)
{
    // Three times the 100000-byte limit set in the child, so the output cannot be completed, while
    // each piece is far below the limit.
    SplitSet set(300000);
    WriteBytes(set.dir / "out", Pattern(42, 4));
    const auto before = set.dir.Listing();
    const auto outcome = support::RunInChild({std::nullopt, 100000}, [&] {
        std::string failure;
        const bool done = Module1::GlueFile(set.templ(), set.dir / "out", failure);
        // The child reports through its exit status, since an expectation that failed there would
        // not be counted in the parent. Zero means that the glue failed, and with the write error.
        return !done && failure.find("File too large") != std::string::npos ? 0 : 1;
    });
    // Going over a file size limit also raises SIGXFSZ, which by default kills the process. This
    // tells such a death apart from an error that the glue reported itself.
    ASSERT_TRUE(outcome.exited) << outcome.signal;
    EXPECT_EQ(outcome.status, 0) << "the glue did not fail with the write error";
    EXPECT_EQ(ReadBytes(set.dir / "out"), Pattern(42, 4));
    EXPECT_EQ(set.dir.Listing(), before);
}

// With more pieces than descriptors to spare, pieces are closed after their
// check and opened again for the copy.
TEST(GlueTest, MorePiecesThanOpenFilesAllowed)
{
    SplitSet set(5050);  // 51 pieces
    // Room for the process's own and 40 more, fewer than the pieces.
    const auto outcome = support::RunInChild({40, std::nullopt}, [&] {
        std::string failure;
        return Module1::GlueFile(set.templ(), set.dir / "out", failure) ? 0 : 1;
    });
    ASSERT_TRUE(outcome.exited) << outcome.signal;
    // Here zero means that the glue succeeded. The output is compared in the parent, which is not
    // under the descriptor limit.
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadBytes(set.dir / "out"), set.content);
}

#endif

}  // namespace
}  // namespace quorvel
