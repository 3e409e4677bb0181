// Verified sets: the checksum file a split writes, what a glue and a verify
// make of every kind of damage, which of two sets a glue takes, and GNU
// sha256sum reading our files.

#include "file_bytes.h"
#include "formats/checksum_file.h"
#include "formats/file_names.h"
#include "operations.h"
#include "os/errors.h"
#include "set/set_checksums.h"
#include "temp_dir.h"
#include "template_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <filesystem>
#include <functional>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Pattern;
using support::PieceFileBytes;
using support::ReadBytes;
using support::TempDir;
using support::TemplateOnDisk;
using support::WriteBytes;
using support::WriteTemplateFile;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::int32_t kSmallPiece = 100;

// Sets without recovery data: the checksum file alone decides.
bool Split(const std::string& path, std::string& failure, bool checksums = true)
{
    Module1::SplitOptions options;
    options.writeChecksums = checksums;
    options.recoveryPercent = 0;
    return Module1::SplitFile(path, 0, failure, kSmallPiece, {}, options);
}

// "src" (350 bytes) split into src.000 .. src.003, with src.sha256, whose
// lines are: a note, the length, the four pieces (lines 3 to 6), the file.
struct VerifiedSet {
    explicit VerifiedSet(std::size_t length = 350, unsigned seed = 3) : content(Pattern(length, seed))
    {
        WriteBytes(dir / "src", content);
        std::string failure;
        if (!Split(dir / "src", failure)) throw std::runtime_error(failure);
        WriteBytes(dir / "out", oldOutput);
    }
    std::string piece(int k) const { return PieceName(dir / "src", k); }
    void Flip(int k, std::size_t offset) const
    {
        Bytes bytes = ReadBytes(piece(k));
        bytes.at(offset) ^= 0x01;
        WriteBytes(piece(k), bytes);
    }

    TempDir dir;
    Bytes content;
    const Bytes oldOutput = Pattern(40, 9);
};

// A set of the same name split from other bytes, in a folder of its own.
std::string OtherSplit(const TempDir& dir, std::size_t length)
{
    fs::create_directory(dir / "other");
    WriteBytes(dir / "other/src", Pattern(length, 77));
    std::string failure;
    if (!Split(dir / "other/src", failure)) throw std::runtime_error(failure);
    return dir / "other/src";
}

struct DamageCase {
    const char* name;
    std::function<void(const VerifiedSet&)> damage;
    std::vector<std::string> glueSays;    // empty: the glue succeeds
    std::vector<std::string> verifySays;  // empty: verify finds nothing
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, GlueRefusesAndVerifyReportsIt)
{
    const DamageCase& c = GetParam();
    VerifiedSet set;
    c.damage(set);
    const auto before = set.dir.Listing();

    std::string failure;
    const bool glued = Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure);
    if (c.glueSays.empty()) {
        EXPECT_TRUE(glued) << failure;
    } else {
        EXPECT_FALSE(glued);
        for (const auto& text : c.glueSays) EXPECT_THAT(failure, HasSubstr(text));
        EXPECT_EQ(ReadBytes(set.dir / "out"), set.oldOutput) << "the old output must stay untouched";
        EXPECT_EQ(set.dir.Listing(), before) << "nothing may be left behind";
    }

    Module1::VerifyReport report;
    std::string verifyFailure;
    const bool whole = Module1::VerifySet(set.dir / "src.tem", report, verifyFailure);
    EXPECT_EQ(verifyFailure, "");
    std::string found;
    for (const auto& problem : report.problems) found += problem + "\n";
    EXPECT_EQ(whole, c.verifySays.empty()) << found;
    for (const auto& text : c.verifySays) EXPECT_THAT(found, HasSubstr(text));
    EXPECT_THAT(found, Not(HasSubstr("glued"))) << "verify glues nothing";
}

const std::string kSums = "src.sha256\"";
// Said only after what is wrong with the file, and only for a file that is
// not the set's own.
const std::string kMoveAside = "if it is not this set's checksum file, move it away from the set";

INSTANTIATE_TEST_SUITE_P(
    Damages, DamageTest,
    ::testing::Values(
        DamageCase{"DataByteInAMiddlePiece",
                   [](const VerifiedSet& s) { s.Flip(1, 60); },
                   {"src.001\": does not match line 4 of", kSums, "1 piece is damaged"},
                   {"src.001\": does not match line 4 of"}},
        DamageCase{"DataByteInTheLastPiece",
                   [](const VerifiedSet& s) { s.Flip(3, 20); },
                   {"src.003\": does not match line 6 of", kSums},
                   {"src.003\": does not match line 6 of"}},
        // The element count drops by one: the glue sees it in the structure
        // before any hashing, and verify gives the same verdict.
        DamageCase{"ElementCountInAHeader",
                   [](const VerifiedSet& s) { s.Flip(2, 2); },
                   {"src.002\": it is 114 bytes long, but its header gives 101"},
                   {"src.002\": it is 114 bytes long, but its header gives 101"}},
        DamageCase{"Trailer",
                   [](const VerifiedSet& s) { s.Flip(0, 110); },
                   {"src.000\": its trailer gives 101 data bytes, its header 100"},
                   {"src.000\": its trailer gives 101 data bytes, its header 100"}},
        DamageCase{
            "TwoPieces",
            [](const VerifiedSet& s) {
                s.Flip(0, 30);
                s.Flip(2, 40);
            },
            {"2 pieces are damaged", "src.000\": does not match line 3 of", "src.002\": does not match line 5 of"},
            {"src.000\": does not match", "src.002\": does not match"}},
        DamageCase{"PieceOfAnotherSplit",
                   [](const VerifiedSet& s) { support::CopyOver(OtherSplit(s.dir, 350) + ".001", s.piece(1)); },
                   {"src.001\": does not match line 4 of"},
                   {"src.001\": does not match line 4"}},
        DamageCase{"PieceCountLowered",
                   [](const VerifiedSet& s) {
                       WriteTemplateFile(s.dir / "src.tem", {350, s.dir / "src", 3, 0});
                   },
                   {"The pieces hold 300 data bytes in all, which does not agree with the length"},
                   {"does not belong to this set", "The pieces hold 300 data bytes in all"}},
        DamageCase{"PieceCountRaised",
                   [](const VerifiedSet& s) {
                       WriteTemplateFile(s.dir / "src.tem", {350, s.dir / "src", 5, 0});
                   },
                   {"src.004\": missing"},
                   {"src.004\": missing", "has no line for \"src.004\""}},
        DamageCase{
            "StaleChecksumFile",
            [](const VerifiedSet& s) { support::CopyOver(OtherSplit(s.dir, 450) + ".sha256", s.dir / "src.sha256"); },
            {kSums, "does not belong to this set", "line 7 names \"src.004\"", kMoveAside},
            {"does not belong to this set"}},
        DamageCase{"MalformedChecksumFile",
                   [](const VerifiedSet& s) {
                       WriteBytes(s.dir / "src.sha256", {'n', 'o', '\n'});
                   },
                   {kSums, "is not a valid checksum file: line 1", kMoveAside},
                   {"is not a valid checksum file: line 1"}},
        DamageCase{"NoChecksumFile", [](const VerifiedSet& s) { fs::remove(s.dir / "src.sha256"); }, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyTest, SaysWhenNoChecksumsWereAvailable)
{
    VerifiedSet set;
    fs::remove(set.dir / "src.sha256");
    Module1::VerifyReport report;
    std::string failure;
    EXPECT_TRUE(Module1::VerifySet(set.dir / "src.tem", report, failure)) << failure;
    EXPECT_EQ(report.checksumFile, "");
    EXPECT_EQ(report.pieces, 4);

    // Structure is still checked: a hand-made piece of another size is
    // reported, though a glue of such a set goes through.
    WriteBytes(set.piece(1), PieceFileBytes(Pattern(30)));
    EXPECT_FALSE(Module1::VerifySet(set.dir / "src.tem", report, failure));
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_THAT(report.problems[0], HasSubstr("src.001\": it holds 30 data bytes, where the first piece holds 100"));
    EXPECT_THAT(report.problems[1], HasSubstr("The pieces hold 280 data bytes in all"));
}

// A checksum file that cannot be read is a failure of the system's, with
// its errno and path, not one of the file's content.
TEST(ChecksumFileTest, OneThatCannotBeReadKeepsItsErrno)
{
    VerifiedSet set;
    fs::remove(set.dir / "src.sha256");
    fs::create_directory(set.dir / "src.sha256");
    const TemplateHeader header = support::TemplateOnDisk(set.dir / "src.tem");
    try {
        LoadSetChecksums(set.dir / "src.sha256", set.dir / "src", header);
        ADD_FAILURE() << "a folder was read as a checksum file";
    } catch (const SystemError& failure) {
        EXPECT_EQ(failure.error(), EISDIR);
        EXPECT_EQ(failure.path(), set.dir / "src.sha256");
        EXPECT_THAT(failure.what(), HasSubstr("the pieces cannot be checked against it"));
    }
}

TEST(ChecksumFileTest, SplitWritesOneLinePerPieceAndOneForTheFile)
{
    VerifiedSet set;
    const Bytes text = ReadBytes(set.dir / "src.sha256");
    const ChecksumList list = ParseChecksumFile(std::string(text.begin(), text.end()), "src.sha256");
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_EQ(list.entries[0].name, "src.000");
    EXPECT_EQ(list.entries[3].name, "src.003");
    EXPECT_EQ(list.entries[4].name, "src");
    EXPECT_EQ(list.length, 350u);
}

TEST(ChecksumFileTest, NoChecksumOptionWritesNone)
{
    TempDir dir;
    WriteBytes(dir / "src", Pattern(250));
    std::string failure;
    ASSERT_TRUE(Split(dir / "src", failure, false)) << failure;
    EXPECT_FALSE(support::Exists(dir / "src.sha256"));
}

TEST(ChecksumFileTest, ReSplitReplacesTheOldChecksumFile)
{
    VerifiedSet set;
    WriteBytes(set.dir / "src", Pattern(250, 5));
    std::string failure;
    ASSERT_TRUE(Split(set.dir / "src", failure, false)) << failure;
    EXPECT_FALSE(support::Exists(set.dir / "src.sha256")) << "a stale checksum file would fail every glue";
}

struct ParseCase {
    const char* name;
    std::string text;
    std::string error;  // empty: parses
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ChecksumParseTest : public ::testing::TestWithParam<ParseCase> {};

const std::string kHex(64, 'a');

TEST_P(ChecksumParseTest, AcceptsGnuLinesAndRefusesOthersByLine)
{
    try {
        const ChecksumList list = ParseChecksumFile(GetParam().text, "x.sha256");
        EXPECT_EQ(GetParam().error, "") << "accepted";
        const ChecksumList again = ParseChecksumFile(EncodeChecksumFile(list, "note"), "again");
        ASSERT_EQ(again.entries.size(), list.entries.size());
        for (std::size_t i = 0; i < list.entries.size(); ++i) EXPECT_EQ(again.entries[i].name, list.entries[i].name);
    } catch (const std::runtime_error& error) {
        EXPECT_NE(GetParam().error, "") << error.what();
        EXPECT_THAT(error.what(), HasSubstr("\"x.sha256\" is not a valid checksum file: " + GetParam().error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChecksumParseTest,
    ::testing::Values(
        ParseCase{"TextMode", kHex + "  a b\n", ""}, ParseCase{"BinaryMode", kHex + " *a\n", ""},
        ParseCase{"EscapedNames", "\\" + kHex + "  back\\\\slash\\nline\n", ""},
        ParseCase{"CommentsAndBlankLines", "# hi\n\n" + kHex + "  a\n", ""},
        ParseCase{"NoFinalNewline", kHex + "  a", ""},
        ParseCase{"CarriageReturns", "# length 5\r\n" + kHex + "  a\r\n", ""},
        ParseCase{"UpperCaseHex", std::string(64, 'A') + "  a\n", ""},
        ParseCase{"BlanksBeforeTheDigest", " \t" + kHex + "  a\n", ""},
        ParseCase{"Tagged", "SHA256 (a (1).txt) = " + kHex + "\n", ""},
        ParseCase{"TaggedWithoutDigest", "SHA256 (a) = \n", "line 1 is not of the form \"SHA256 (<file name>)"},
        ParseCase{"ShortDigest", "abc  a\n", "line 1 is not of the form"},
        ParseCase{"NotHex", std::string(64, 'g') + "  a\n", "line 1 is not of the form"},
        ParseCase{"OneSpace", kHex + " a\n", "line 1 is not of the form"},
        ParseCase{"EscapedCarriageReturn", "\\" + kHex + "  end\\r\r\n", ""},
        ParseCase{"RawCarriageReturnInAName", kHex + "  a\rb\n", ""},
        ParseCase{"UnknownEscape", "\\" + kHex + "  a\\tb\n", "line 1 has a file name with an unknown escape"},
        ParseCase{"NameTwice", kHex + "  a\n" + kHex + "  a\n", "line 2 names \"a\" again (first on line 1)"},
        ParseCase{"NameWithFolder", kHex + "  d/a\n", "line 1 names a file in another folder"},
        ParseCase{"BadLength", "# length lots\n", "line 1 should give the file's length"},
        ParseCase{"ByteOrderMark", "\xef\xbb\xbf" + kHex + "  a\r\n", ""},
        ParseCase{"ByteOrderMarkOnALaterLine", kHex + "  a\n\xef\xbb\xbf" + kHex + "  b\n",
                  "line 2 is not of the form"}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
int Sha256sumCheck(const std::string& folder, const std::string& sumsName, bool strict = true);
#endif

// A checksum file saved again by other tools (an editor on Windows, a
// script that writes upper case, `sha256sum --tag` or `-b`): what
// sha256sum -c accepts, a glue and verify accept too, and a split again
// takes it for the earlier split's own.
struct RewriteCase {
    const char* name;
    std::function<std::string(const std::string& line)> rewrite;  // one digest line, without its newline
    const char* start = "";                                       // what comes before the first line
    // Whether sha256sum --strict accepts it too: a byte-order mark is a
    // line sha256sum cannot read, which it passes over only without it.
    bool strict = true;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewrittenChecksumFileTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewrittenChecksumFileTest, GluesVerifiesAndIsKeptAsSha256sumChecks)
{
    VerifiedSet set;
    {
        // Split again with recovery data, for the repair below to have some.
        std::string failure;
        Module1::SplitOptions options;
        options.syncToDisk = false;
        options.recoveryPercent = 30;
        ASSERT_TRUE(Module1::SplitFile(set.dir / "src", 0, failure, kSmallPiece, {}, options)) << failure;
    }
    const Bytes original = ReadBytes(set.dir / "src.sha256");
    std::string text(original.begin(), original.end()), rewritten = GetParam().start;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        rewritten += line[0] == '#' ? line + "\n" : GetParam().rewrite(line);
        start = end + 1;
    }
    rewritten += "# a note of the user's own\n";
    WriteBytes(set.dir / "src.sha256", Bytes(rewritten.begin(), rewritten.end()));
#if !defined(_WIN32)  // GNU sha256sum is Linux's
    ASSERT_EQ(Sha256sumCheck(set.dir.root(), "src.sha256", GetParam().strict), 0) << rewritten;
#endif

    std::string failure;
    ASSERT_TRUE(Module1::GlueFile(set.dir / "src.tem", set.dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(set.dir / "out"), set.content);
    Module1::VerifyReport report;
    EXPECT_TRUE(Module1::VerifySet(set.dir / "src.tem", report, failure)) << failure;
    EXPECT_EQ(report.checksumFile, set.dir / "src.sha256");

    // Whole by verify, so nothing for a repair to change: the file keeps
    // its form and the user's note.
    Module1::RepairReport repaired;
    EXPECT_TRUE(Module1::RepairSet(set.dir / "src.tem", repaired, failure)) << failure;
    EXPECT_TRUE(repaired.done.empty()) << repaired.done.front();
    EXPECT_EQ(ReadBytes(set.dir / "src.sha256"), Bytes(rewritten.begin(), rewritten.end()));

    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = 30;
    ASSERT_TRUE(Module1::SplitFile(set.dir / "src", 0, failure, kSmallPiece, {}, options)) << failure;
    EXPECT_EQ(ReadBytes(set.dir / "src.sha256"), original) << "the split's own checksum file is written again";
}

std::string UpperHex(std::string line)
{
    for (std::size_t i = 0; i < 64; ++i) line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, RewrittenChecksumFileTest,
    ::testing::Values(
        RewriteCase{"CarriageReturnLineFeed", [](const std::string& l) { return l + "\r\n"; }},
        RewriteCase{"UpperCaseDigests", [](const std::string& l) { return UpperHex(l) + "\n"; }},
        RewriteCase{"BinaryMarker", [](const std::string& l) { return l.substr(0, 65) + "*" + l.substr(66) + "\n"; }},
        RewriteCase{"Tagged",
                    [](const std::string& l) { return "SHA256 (" + l.substr(66) + ") = " + l.substr(0, 64) + "\n"; }},
        RewriteCase{
            "AllAtOnce",
            [](const std::string& l) { return "  " + UpperHex(l).substr(0, 65) + "*" + l.substr(66) + "\r\n"; }},
        // As Notepad saves UTF-8.
        RewriteCase{"ByteOrderMarkAndCarriageReturns", [](const std::string& l) { return l + "\r\n"; }, "\xef\xbb\xbf",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// GNU sha256sum, run in the set's folder, accepts what we write.
int Sha256sumCheck(const std::string& folder, const std::string& sumsName, bool strict)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::execlp("sha256sum", "sha256sum", strict ? "--strict" : "--warn", "-c", "--ignore-missing", "--",
                 sumsName.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

struct NameCase {
    const char* label;
    std::string fileName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

// File names that sha256sum writes as they are, and those it escapes.
const std::vector<NameCase> kAwkwardNames = {
    {"Plain", "plain"},
    {"WithASpace", "with space"},
    {"WithABackslash", "back\\slash"},
    {"WithANewline", "new\nline"},
    {"StartingWithADash", "-dash"},
    {"WithACarriageReturn", "carriage\rreturn"},
    {"EndingInACarriageReturn", "end\r"},
    {"EndingInCarriageReturns", "ends\r\r\r"},
    {"EndingInCarriageReturnLineFeed", "dos\r\n"},
    {"WithEveryEscape", "\\all\r\n\\"},
};

#if !defined(_WIN32)  // POSIX only: GNU sha256sum, and names Windows does not allow
class Sha256sumTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(Sha256sumTest, ChecksTheSetAndTheGluedFile)
{
    TempDir dir;
    const std::string name = GetParam().fileName;
    WriteBytes(dir / name, Pattern(250, 4));
    std::string failure;
    ASSERT_TRUE(Split(dir / name, failure)) << failure;
    EXPECT_EQ(Sha256sumCheck(dir.root(), name + ".sha256"), 0);

    // The set travels without the file; a glue under the file's name checks too.
    fs::rename(dir / name, dir / "elsewhere");
    EXPECT_EQ(Sha256sumCheck(dir.root(), name + ".sha256"), 0);
    ASSERT_TRUE(Module1::GlueFile(dir / (name + ".tem"), dir / name, failure)) << failure;
    EXPECT_EQ(Sha256sumCheck(dir.root(), name + ".sha256"), 0);

    Bytes piece = ReadBytes(PieceName(dir / name, 1));
    piece[20] ^= 1;
    WriteBytes(PieceName(dir / name, 1), piece);
    EXPECT_EQ(Sha256sumCheck(dir.root(), name + ".sha256"), 1) << "a damaged piece must fail sha256sum too";
}

INSTANTIATE_TEST_SUITE_P(Names, Sha256sumTest, ::testing::ValuesIn(kAwkwardNames),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

// Every name reads back as it was written, from a line that starts with a
// backslash exactly when sha256sum's own line would.
class ChecksumNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChecksumNameTest, ReadsBackAsItWasWritten)
{
    const std::string name = GetParam().fileName;
    const std::string text = EncodeChecksumFile({{{name, kHex, 0}}, 12}, "note");
    const ChecksumList list = ParseChecksumFile(text, "x.sha256");
    ASSERT_EQ(list.entries.size(), 1U) << text;
    EXPECT_EQ(list.entries[0].name, name);
    EXPECT_EQ(list.entries[0].hex, kHex);
    const bool escaped = name.find_first_of("\\\n\r") != std::string::npos;
    EXPECT_THAT(text, HasSubstr(std::string(escaped ? "\n\\" : "\n") + kHex + "  ")) << "escaped: " << escaped;
    EXPECT_EQ(text.find('\r'), std::string::npos) << "no raw carriage return is left to be taken for a line end";
}

INSTANTIATE_TEST_SUITE_P(Names, ChecksumNameTest, ::testing::ValuesIn(kAwkwardNames),
                         [](const auto& info) { return std::string(info.param.label); });

// A set carried to a stick beside its template, then the original edited
// and split again: the stale set at the recorded path must not win.
struct TwoSetsCase {
    const char* name;
    bool checksums;
    std::size_t editedLength;
    bool expectTravelled;  // the set beside the template, not the recorded one
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const TwoSetsCase& c, std::ostream* os) { *os << c.name; }

class TwoSetsTest : public ::testing::TestWithParam<TwoSetsCase> {};

TEST_P(TwoSetsTest, GlueTakesTheRightSet)
{
    const TwoSetsCase& c = GetParam();
    TempDir dir;
    const Bytes original = Pattern(350, 1);
    WriteBytes(dir / "movie.avi", original);
    std::string failure;
    ASSERT_TRUE(Split(dir / "movie.avi", failure, c.checksums)) << failure;
    fs::create_directory(dir / "usb");
    for (const auto& entry : fs::directory_iterator(dir.root()))
        if (entry.is_regular_file() && entry.path().filename() != "movie.avi")
            fs::copy_file(entry.path(), dir / ("usb/" + entry.path().filename().string()));

    const Bytes edited = Pattern(c.editedLength, 2);
    WriteBytes(dir / "movie.avi", edited);
    ASSERT_TRUE(Split(dir / "movie.avi", failure, c.checksums)) << failure;

    ASSERT_TRUE(Module1::GlueFile(dir / "usb/movie.avi.tem", dir / "out", failure)) << failure;
    EXPECT_EQ(ReadBytes(dir / "out"), c.expectTravelled ? original : edited);
}

INSTANTIATE_TEST_SUITE_P(Sets, TwoSetsTest,
                         ::testing::Values(TwoSetsCase{"ChecksumsPickTheTravelledSet", true, 350, true},
                                           TwoSetsCase{"LengthsPickTheTravelledSet", false, 420, true},
                                           TwoSetsCase{"NothingToTellThemApartTakesTheRecordedSet", false, 350, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
