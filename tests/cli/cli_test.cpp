// quorvel-cli as a user meets it: texts, exit codes and where they go,
// signals, limits and a full standard output.

#include "file_bytes.h"
#include "formats/file_names.h"
#include "program.h"
#include "temp_dir.h"
#include "template_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Pattern;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using ::testing::HasSubstr;

struct Outcome {
    int exitCode = -1;  // when it exited
    int killedBy = 0;   // when a signal ended it
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How a run starts beyond its words.
struct Start {
    std::function<void()> inChild = {};  // POSIX only: runs in the child before exec (limits, say)
    std::string stdoutPath = {};         // "" for dir/stdout
    std::string program = QUORVEL_CLI;
    std::string folder = {};  // its working folder, "" for this process's
    int in = -1;              // its standard input, -1 for this process's
};

// Starts quorvel-cli (or a copy of it at `program`) with its output in
// dir/stdout and dir/stderr (or `stdoutPath`).
support::ProgramId StartCli(const TempDir& dir, std::vector<std::string> args, const Start& start = {})
{
    args.insert(args.begin(), start.program);
    const std::string out = start.stdoutPath.empty() ? dir / "stdout" : start.stdoutPath;
    return support::StartProgram(args, {out, dir / "stderr", start.in, start.folder}, start.inChild);
}

Outcome Finish(const TempDir& dir, support::ProgramId program, bool readStdout = true)
{
    const support::ProgramEnd end = support::WaitForProgram(program);
    Outcome outcome;
    outcome.exitCode = end.exitCode;
    outcome.killedBy = end.killedBy;
    if (readStdout) outcome.out = Slurp(dir / "stdout");
    outcome.err = Slurp(dir / "stderr");
    return outcome;
}

Outcome RunCli(const TempDir& dir, std::vector<std::string> args)
{
    return Finish(dir, StartCli(dir, std::move(args)));
}

// The working files of a run, as a listing of `dir` without the run's own
// stdout and stderr.
std::set<std::string> Files(const TempDir& dir)
{
    auto names = dir.Listing();
    names.erase("stdout");
    names.erase("stderr");
    return names;
}

// Waits for another process to bring about `reached`, looking again every
// few milliseconds; false if it has not within `limit`, which only a
// broken program reaches.
bool WaitUntil(const std::function<bool()>& reached, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The private folder a running split writes its set into, with a slash at
// its end; "" while there is none.
std::string PrivateFolder(const TempDir& dir)
{
    for (const auto& name : Files(dir))
        if (name.rfind(".quorvel-split-", 0) == 0 && name.back() == '/') return dir / name;
    return {};
}

// Whether the pieces in `folder` hold every byte of `sent` (the first bytes
// of a stream split into pieces of `pieceSize` named x.000, ...): all that
// has arrived is written, and a split reading on can only be waiting for
// more.
bool PiecesHoldAllSent(const std::string& folder, const Bytes& sent, std::size_t pieceSize)
{
    for (std::size_t start = 0, k = 0; start < sent.size(); start += pieceSize, ++k) {
        const std::string name = PieceName(folder + "x", static_cast<std::int64_t>(k));
        if (!support::Exists(name)) return false;
        const Bytes piece = ReadBytes(name);
        const std::size_t length = std::min(pieceSize, sent.size() - start);
        if (piece.size() < 10 + length ||
            !std::equal(sent.begin() + static_cast<std::ptrdiff_t>(start),
                        sent.begin() + static_cast<std::ptrdiff_t>(start + length), piece.begin() + 10))
            return false;
    }
    return true;
}

TEST(CliTest, SplitThenGluePrintsTheProgramsTexts)
{
    TempDir dir;
    const auto content = Pattern(1000);
    WriteBytes(dir / "f.bin", content);

    Outcome split = RunCli(dir, {"split", dir / "f.bin", "--piece-size", "300", "--first-number", "5"});
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(split.out, "The file has know been Split\n"
                         "The set survives any 1 lost or damaged piece or recovery block; 30.0 % extra\n");
    EXPECT_EQ(split.err, "") << "no progress display when stderr is not a terminal";
    EXPECT_TRUE(support::Exists(dir / "f.bin.008"));
    EXPECT_TRUE(support::Exists(dir / "f.bin.sha256"));

    Outcome glue = RunCli(dir, {"glue", dir / "f.bin.tem", dir / "g.bin"});
    EXPECT_EQ(glue.exitCode, 0);
    EXPECT_EQ(glue.out, "Your File has been Glued\n");
    EXPECT_EQ(ReadBytes(dir / "g.bin"), content);
}

TEST(CliTest, FailurePrintsTheReasonOnStderr)
{
    TempDir dir;
    WriteBytes(dir / "small", Pattern(10));
    Outcome tooSmall = RunCli(dir, {"split", dir / "small"});
    EXPECT_EQ(tooSmall.exitCode, 1);
    EXPECT_EQ(tooSmall.out, "");
    EXPECT_EQ(tooSmall.err, "File Is Too Small\n");

    Outcome missing = RunCli(dir, {"glue", dir / "none.tem", dir / "out"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("none.tem\": No such file or directory"));
}

TEST(CliTest, NamesStartingWithADashFollowTwoDashes)
{
    TempDir dir;
    WriteBytes(dir / "-f", Pattern(500));
    Outcome split = Finish(dir, StartCli(dir, {"split", "--piece-size=200", "--", "-f"}, {.folder = dir.root()}));
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_TRUE(support::Exists(dir / "-f.002"));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* reason;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, WrongWordsSayWhyAndExitTwo)
{
    TempDir dir;
    Outcome outcome = RunCli(dir, GetParam().args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr(GetParam().reason));
    EXPECT_THAT(outcome.err, HasSubstr("Usage:"));
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Words, CliUsageTest,
    ::testing::Values(
        UsageCase{"NoWords", {}, "no command given"},
        UsageCase{"UnknownCommand", {"cut", "x"}, "unknown command 'cut'"},
        UsageCase{"SplitWithoutAFile", {"split"}, "split takes one file, 0 given"},
        UsageCase{"SplitOfTwoFiles", {"split", "a", "b"}, "split takes one file, 2 given"},
        UsageCase{"PieceSizeNotANumber", {"split", "a", "--piece-size", "lots"}, "'lots' is not a piece size"},
        UsageCase{"PieceSizeOverALong", {"split", "a", "--piece-size", "99999999999"}, "at most 2,147,483,647 bytes"},
        UsageCase{"PieceSizeOfFourGigabytes", {"split", "a", "--piece-size=4G"}, "at most 2,147,483,647 bytes"},
        UsageCase{"PieceSizeZero", {"split", "a", "--piece-size=0K"}, "at least 1 byte"},
        UsageCase{"PieceSizeWithoutAValue", {"split", "a", "--piece-size"}, "'--piece-size' needs a value"},
        UsageCase{"GlueWithoutAnOutput", {"glue", "t.tem"}, "glue takes a template and an output, 1 given"},
        UsageCase{"GlueWithAPieceSize",
                  {"glue", "t.tem", "o", "--piece-size", "5"},
                  "'--piece-size' is not an option of glue"},
        UsageCase{"VerifyWithoutSync", {"verify", "t.tem", "--no-sync"}, "'--no-sync' is not an option of verify"},
        UsageCase{"RecoveryNotANumber", {"split", "--recovery=lots", "a"}, "'lots' is not a percentage"},
        UsageCase{"RecoveryNegative", {"split", "--recovery=-1", "a"}, "from 0 to 1000"},
        UsageCase{"RecoveryWithoutAChecksumFile",
                  {"split", "--recovery=5", "--no-checksum", "a"},
                  "'--recovery' asks for recovery data, which the checksum file lists, and '--no-checksum' leaves"},
        UsageCase{"RecoveryWithoutAChecksumFileInEitherOrder",
                  {"split", "--no-checksum", "--recovery", "0.5%", "a"},
                  "give one of them, or --recovery=0"},
        UsageCase{"RecoveryForAGlue", {"glue", "--recovery=3", "t.tem", "o"}, "'--recovery' is not an option of glue"},
        UsageCase{"RepairOfTwoSets", {"repair", "a.tem", "b.tem"}, "repair takes one file, 2 given"},
        UsageCase{"FirstNumberNotANumber", {"split", "a", "--first-number=one"}, "must be a whole number, not 'one'"},
        UsageCase{"FirstNumberNegative", {"split", "a", "--first-number=-1"}, "must be from 0 to 2147483647"},
        UsageCase{"FirstNumberNegativeAsAWordOfItsOwn",
                  {"split", "a", "--first-number", "-1"},
                  "the first number -1 is out of range"},
        UsageCase{"FirstNumberOverALong",
                  {"split", "a", "--first-number=99999999999"},
                  "the first number 99999999999 is out of range: it must be from 0 to 2147483647"},
        UsageCase{
            "FirstNumberFarOverALong", {"split", "a", "--first-number=999999999999999999999999"}, "is out of range"},
        UsageCase{"VersionWithMore", {"--version", "extra"}, "'--version' takes nothing after it; 'extra' was given"},
        UsageCase{"HelpWithMore", {"--help", "split"}, "'--help' takes nothing after it"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    const char* size;
    std::size_t pieceBytes;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PieceSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PieceSizeTest, TakesTheSuffixesOfGnuSplit)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(5000));
    Outcome split = RunCli(dir, {"split", "--no-sync", "--piece-size", GetParam().size, dir / "f"});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(ReadBytes(dir / "f.000").size(), GetParam().pieceBytes + 14);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PieceSizeTest,
                         ::testing::Values(SizeCase{"Bytes", "1500", 1500}, SizeCase{"Kibibytes", "2K", 2048},
                                           SizeCase{"Kilobytes", "2KB", 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliTest, TooManyPiecesNamesTheSmallestSizeThatFits)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(40000));
    Outcome split = RunCli(dir, {"split", "--piece-size=1", dir / "f"});
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_THAT(split.err, HasSubstr("the smallest piece size that fits is 2 bytes"));
    EXPECT_EQ(Files(dir), std::set<std::string>{"f"});
}

// Every way of asking for the help gives the whole of it on standard
// output: on Windows /? too, as its own programs take it. Its examples are
// this system's: on Windows a file called '-' in its folder, a PowerShell
// pipe (cmd's `type` is no sure way to feed a program a file's bytes) and
// the status Ctrl+C leaves.
struct HelpCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsTheWholeHelpWithThisSystemsExamples)
{
    TempDir dir;
    Outcome help = RunCli(dir, GetParam().args);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: quorvel-cli split [OPTION]... FILE\n"));
    EXPECT_THAT(help.out, HasSubstr("Exit status:"));
#if defined(_WIN32)
    EXPECT_THAT(help.out, HasSubstr("quorvel-cli --help | /? | --version\n"));
    EXPECT_THAT(help.out, HasSubstr("(a file called '-' is .\\-)"));
    EXPECT_THAT(help.out, HasSubstr("in PowerShell\n7.4 or later"));
    EXPECT_THAT(help.out, HasSubstr("  tar -cf - DIR | quorvel-cli split --name=DIR.tar -\n"));
    EXPECT_THAT(help.out, HasSubstr("status 0xC000013A"));
    EXPECT_THAT(help.out, ::testing::Not(HasSubstr("./-")));
#else
    EXPECT_THAT(help.out, HasSubstr("(a file called '-' is ./-)"));
    EXPECT_THAT(help.out, HasSubstr("  tar c DIR | quorvel-cli split --name=DIR.tar -\n"));
    EXPECT_THAT(help.out, ::testing::Not(HasSubstr("PowerShell")));
#endif
}

INSTANTIATE_TEST_SUITE_P(Words, HelpTest,
                         ::testing::Values(HelpCase{"Help", {"--help"}}, HelpCase{"H", {"-h"}},
                                           HelpCase{"HelpAfterACommand", {"split", "--help"}},
#if defined(_WIN32)
                                           HelpCase{"SlashQuestionMark", {"/?"}},
                                           HelpCase{"SlashQuestionMarkAfterACommand", {"glue", "/?"}},
#endif
                                           HelpCase{"HAfterACommand", {"verify", "-h"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliTest, VersionGoesToStdout)
{
    TempDir dir;
    Outcome version = RunCli(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quorvel-cli (Quorvel) " QUORVEL_VERSION "\n");
}

#if !defined(_WIN32)  // POSIX only: /dev/full and RLIMIT_FSIZE
TEST(CliTest, SuccessThatCannotBeReportedIsAFailure)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(500));
    Outcome split =
        Finish(dir, StartCli(dir, {"split", "--piece-size=200", dir / "f"}, {.stdoutPath = "/dev/full"}), false);
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_THAT(split.err, HasSubstr("cannot write to standard output: No space left on device"));
}

TEST(CliTest, FileSizeLimitIsAnOrdinaryFailure)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(3 << 20));
    ASSERT_EQ(RunCli(dir, {"split", "--no-sync", dir / "f"}).exitCode, 0);
    const auto before = Files(dir);
    const auto pid = StartCli(dir, {"glue", dir / "f.tem", dir / "out"}, {.inChild = [] {
                                  rlimit limit{1 << 20, 1 << 20};
                                  ::setrlimit(RLIMIT_FSIZE, &limit);
                              }});
    Outcome glue = Finish(dir, pid);
    EXPECT_EQ(glue.killedBy, 0);
    EXPECT_EQ(glue.exitCode, 1);
    // Refused as the output is given its length, before any piece is
    // written.
    EXPECT_THAT(glue.err, HasSubstr("Cannot truncate \"" + dir / "out" + "\": File too large"));
    EXPECT_EQ(Files(dir), before) << "the unfinished output must be removed";
}
#endif

TEST(CliTest, VerifyPrintsEveryProblemThenAVerdict)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(1000));
    ASSERT_EQ(RunCli(dir, {"split", "--no-sync", "--recovery=0", "--piece-size=300", dir / "f"}).exitCode, 0);
    Outcome whole = RunCli(dir, {"verify", dir / "f.tem"});
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_THAT(whole.out, HasSubstr("The set is whole and unchanged since its split: its 4 pieces match"));

    fs::remove(dir / "f.001");
    Bytes piece = ReadBytes(dir / "f.003");
    piece[12] ^= 1;
    WriteBytes(dir / "f.003", piece);
    Outcome damaged = RunCli(dir, {"verify", dir / "f.tem"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_THAT(damaged.out, HasSubstr("f.001\": missing\n"));
    EXPECT_THAT(damaged.out, HasSubstr("f.003\": does not match line 6 of"));
    EXPECT_THAT(damaged.out, HasSubstr("The set is damaged: 2 problems found\n"));

    fs::remove(dir / "f.sha256");
    Outcome unchecked = RunCli(dir, {"verify", dir / "f.tem"});
    EXPECT_THAT(unchecked.out, HasSubstr("no checksums were available, so only structure and lengths were checked"));
}

// A set with recovery data through the tool: verify's three statuses, a glue
// that rebuilds in memory and says so, a repair after which GNU sha256sum
// passes again, and a loss beyond the recovery data refused in words.
// 10 pieces of 300 bytes and --recovery=20 make one group with 2 blocks.
TEST(CliTest, RecoveryDataRepairsWhatItCanAndSaysWhatItCannot)
{
    TempDir dir;
    const Bytes content = Pattern(2950, 4);
    WriteBytes(dir / "f", content);
    Outcome split = RunCli(dir, {"split", "--no-sync", "--piece-size=300", "--recovery=20", dir / "f"});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_THAT(split.out, HasSubstr("The set survives any 2 lost or damaged pieces or recovery blocks; 20.3 % extra"));
    EXPECT_EQ(RunCli(dir, {"verify", dir / "f.tem"}).exitCode, 0);

    const Bytes lost = ReadBytes(dir / "f.004");
    fs::remove(dir / "f.004");
    fs::remove(dir / "f.tem");
    Outcome damaged = RunCli(dir, {"verify", dir / "f.sha256"});
    EXPECT_EQ(damaged.exitCode, 3) << damaged.out;
    EXPECT_THAT(damaged.out, HasSubstr("The set is damaged but can be repaired"));

    Outcome glue = RunCli(dir, {"glue", dir / "f.rec000", dir / "g"});
    EXPECT_EQ(glue.exitCode, 0) << glue.err;
    EXPECT_EQ(glue.out,
              "Your File has been Glued\n1 piece was rebuilt from the recovery data: \"" + dir / "f.004" + "\"\n");
    EXPECT_EQ(ReadBytes(dir / "g"), content);
    EXPECT_FALSE(support::Exists(dir / "f.004")) << "a glue changes nothing in the set";

    Outcome repair = RunCli(dir, {"repair", dir / "f.sha256"});
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_THAT(repair.out, HasSubstr("rebuilt \"" + dir / "f.004" + "\""));
    EXPECT_THAT(repair.out, HasSubstr("wrote \"" + dir / "f.tem" + "\" again"));
    EXPECT_EQ(ReadBytes(dir / "f.004"), lost);
    Outcome again = RunCli(dir, {"verify", dir / "f.tem"});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(RunCli(dir, {"repair", dir / "f.tem"}).out, "The set is whole; nothing needed repair\n");

    for (const char* piece : {"f.001", "f.002", "f.009"}) fs::remove(dir / piece);
    Outcome beyond = RunCli(dir, {"verify", dir / "f.tem"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_THAT(beyond.out, HasSubstr("The set is damaged beyond repair"));
    Outcome refused = RunCli(dir, {"glue", dir / "f.tem", dir / "h"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("3 pieces are lost:"));
    EXPECT_THAT(refused.err, HasSubstr("3 pieces are lost; 2 recovery blocks are usable"));
    EXPECT_THAT(refused.err, HasSubstr("1 more piece or recovery block is needed"));
    EXPECT_FALSE(support::Exists(dir / "h"));
    EXPECT_EQ(RunCli(dir, {"repair", dir / "f.tem"}).exitCode, 1);
}

// The most recovery data on a small set: no more than asked, in more groups
// than one since one cannot hold it, and every piece lost is still rebuilt
// as the words promise.
TEST(CliTest, TheMostRecoveryDataIsWhatWasAskedAndRebuildsAWholeSet)
{
    TempDir dir;
    const Bytes content = Pattern(30 * 100, 5);
    WriteBytes(dir / "f", content);
    Outcome split = RunCli(dir, {"split", "--no-sync", "--piece-size=100", "--recovery=1000", dir / "f"});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_THAT(split.out, HasSubstr("in each of 2 groups of 15 pieces (every 2nd piece), or all 30 pieces; "
                                     "1000.0 % extra\n"));
    for (int piece = 0; piece < 30; ++piece) fs::remove(PieceName(dir / "f", piece));
    Outcome repair = RunCli(dir, {"repair", dir / "f.tem"});
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(RunCli(dir, {"glue", dir / "f.tem", dir / "g"}).exitCode, 0);
    EXPECT_EQ(ReadBytes(dir / "g"), content);
}

#if !defined(_WIN32)  // POSIX only: signals, closed standard streams, users and modes
// A stop signal in the middle of the work: the same cleanup as Cancel, then
// the signal's own ending.
struct SignalCase {
    const char* name;
    int signal;
    bool glue;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignalTest, CleansUpThenEndsAsTheSignalWould)
{
    const SignalCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir / "big", Pattern(200u << 20));
    if (c.glue) {
        ASSERT_EQ(RunCli(dir, {"split", "--no-sync", dir / "big"}).exitCode, 0);
    }
    const auto before = Files(dir);

    const auto pid =
        c.glue ? StartCli(dir, {"glue", dir / "big.tem", dir / "out"}) : StartCli(dir, {"split", dir / "big"});
    // Once the work has visibly begun, hold the process still, so the
    // signal surely lands before the end.
    const auto begun = [&] {
        for (const auto& name : Files(dir))
            if (!before.count(name)) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(begun)) << "the work never began";
    ::kill(pid, SIGSTOP);
    ::kill(pid, c.signal);
    ::kill(pid, SIGCONT);
    Outcome outcome = Finish(dir, pid);

    EXPECT_EQ(outcome.killedBy, c.signal) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("stopped before it finished"));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Files(dir), before) << "a stopped run leaves nothing behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(SignalCase{"GlueInterrupted", SIGINT, true},
                                           SignalCase{"GlueTerminated", SIGTERM, true},
                                           SignalCase{"SplitHungUp", SIGHUP, false},
                                           SignalCase{"SplitInterrupted", SIGINT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started with standard output closed: no file may take its number, the
// split still does its work, and the success line that cannot be written
// makes the status 1 with the reason on standard error.
TEST(CliTest, ClosedStandardOutputIsAFailureToReportNotACorruptFile)
{
    TempDir dir;
    const Bytes content = Pattern(500);
    WriteBytes(dir / "f", content);
    Outcome split =
        Finish(dir, StartCli(dir, {"split", "--piece-size=200", dir / "f"}, {.inChild = [] { ::close(1); }}), false);
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_EQ(split.err, "quorvel-cli: cannot write to standard output: Bad file descriptor\n");
    Outcome glue = RunCli(dir, {"glue", dir / "f.tem", dir / "out"});
    EXPECT_EQ(glue.exitCode, 0) << glue.err;
    EXPECT_EQ(ReadBytes(dir / "out"), content);

    // With standard error closed as well, nothing is written into a piece.
    fs::remove(dir / "out");
    split = Finish(dir,
                   StartCli(dir, {"split", "--piece-size=200", dir / "f"},
                            {.inChild =
                                 [] {
                                     ::close(1);
                                     ::close(2);
                                 }}),
                   false);
    EXPECT_EQ(split.exitCode, 1);
    ASSERT_EQ(RunCli(dir, {"verify", dir / "f.tem"}).exitCode, 0);
}

// The user a test becomes, when it runs as root, to meet the program as a
// user without privileges meets it.
constexpr uid_t kNobody = 65534;

// In a child: drops root's groups and becomes `kNobody`, or exits 99.
void BecomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
}

// Whether `kNobody` may enter and read `folder` (asked as that user).
bool NobodyCanEnter(const std::string& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        BecomeNobody();
        ::_exit(::access(folder.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of quorvel-cli in a folder anyone may enter: the build folder may
// lie where only its owner can reach (root's home folder, say).
class ProgramAnyoneCanRun {
public:
    ProgramAnyoneCanRun()
    {
        fs::copy_file(QUORVEL_CLI, path());
        fs::permissions(folder_.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    }
    std::string path() const { return folder_ / "quorvel-cli"; }

private:
    TempDir folder_;
};

// A set made read-only (chmod a-w), split again by a user who may not
// write it: refused before anything changes, and the text claims no
// removal. Root may write anything, so as root the program runs as nobody.
TEST(CliTest, WriteProtectedSetIsLeftAsItWas)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.root().c_str(), 0777), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !NobodyCanEnter(dir.root()))
        GTEST_SKIP() << "user nobody cannot reach the test folder " << dir.root() << " (is TMPDIR private?)";
    WriteBytes(dir / "f", Pattern(500));
    ASSERT_EQ(RunCli(dir, {"split", "--piece-size=200", dir / "f"}).exitCode, 0);
    std::map<std::string, Bytes> before;
    for (const auto& name : Files(dir)) {
        before[name] = ReadBytes(dir / name);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0444), 0);
    }
    const ProgramAnyoneCanRun program;
    const auto pid = StartCli(dir, {"split", "--piece-size=200", dir / "f"},
                              {.inChild =
                                   [asRoot] {
                                       if (asRoot) BecomeNobody();
                                   },
                               .program = program.path()});
    Outcome split = Finish(dir, pid);
    ASSERT_NE(split.exitCode, 99) << "cannot become user nobody";
    ASSERT_NE(split.exitCode, 127) << "cannot start " << program.path();
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_THAT(split.err, HasSubstr("Cannot write \"" + dir / "f.000" + "\": Permission denied"));
    EXPECT_THAT(split.err, ::testing::Not(HasSubstr("removed")));
    ASSERT_EQ(Files(dir).size(), before.size());
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
}
#endif

// Read-only as chmod a-w leaves a file, and as Windows' read-only
// attribute makes it (which std::filesystem reads and sets as the same
// bits).
void MakeReadOnly(const std::string& path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

bool IsReadOnly(const std::string& path)
{
    return (fs::status(path).permissions() & (fs::perms::owner_write | fs::perms::others_write)) == fs::perms::none;
}

// A read-only file of a set, or a read-only output, as a glue, a repair and
// a split meet it: the two that replace a file keep it read-only, as its
// mode said; a split over a read-only earlier set is refused before
// anything changes, as for a user who may not write the set.
enum class ReadOnlyRun { GlueOverTheOutput, RepairOfAPiece, SplitOverTheSet };

struct ReadOnlyCase {
    const char* name;
    ReadOnlyRun run;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyFileTest : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyFileTest, StaysReadOnlyOrIsLeftAsItWas)
{
#if !defined(_WIN32)
    // Root may write a file whatever its mode: WriteProtectedSetIsLeftAsItWas
    // meets the set as a user who may not.
    if (GetParam().run == ReadOnlyRun::SplitOverTheSet && ::geteuid() == 0)
        GTEST_SKIP() << "root may write a read-only set";
#endif
    TempDir dir;
    const Bytes content = Pattern(5000);
    WriteBytes(dir / "f", content);
    ASSERT_EQ(RunCli(dir, {"split", "--no-sync", "--piece-size=1000", dir / "f"}).exitCode, 0);
    const Bytes piece = ReadBytes(dir / "f.001");
    std::vector<std::string> readOnly;
    Outcome outcome;
    switch (GetParam().run) {
    case ReadOnlyRun::GlueOverTheOutput:
        WriteBytes(dir / "out", Pattern(10, 7));
        readOnly = {dir / "out"};
        MakeReadOnly(dir / "out");
        outcome = RunCli(dir, {"glue", "--no-sync", dir / "f.tem", dir / "out"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(ReadBytes(dir / "out"), content);
        break;
    case ReadOnlyRun::RepairOfAPiece: {
        Bytes damaged = piece;
        damaged[100] ^= 1;
        WriteBytes(dir / "f.001", damaged);
        readOnly = {dir / "f.001"};
        MakeReadOnly(dir / "f.001");
        outcome = RunCli(dir, {"repair", "--no-sync", dir / "f.tem"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(ReadBytes(dir / "f.001"), piece);
        break;
    }
    case ReadOnlyRun::SplitOverTheSet: {
        std::map<std::string, Bytes> before;
        for (const auto& name : Files(dir)) {
            before[name] = ReadBytes(dir / name);
            if (name != "f") readOnly.push_back(dir / name);
        }
        for (const auto& path : readOnly) MakeReadOnly(path);
        outcome = RunCli(dir, {"split", "--no-sync", "--piece-size=1000", dir / "f"});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_THAT(outcome.err, HasSubstr("Cannot write \"" + dir / "f.000" + "\": Permission denied"));
        EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("removed")));
        ASSERT_EQ(Files(dir).size(), before.size());
        for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
        break;
    }
    }
    for (const auto& path : readOnly) {
        EXPECT_TRUE(IsReadOnly(path)) << path;
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReadOnlyFileTest,
                         ::testing::Values(ReadOnlyCase{"GlueOverTheOutput", ReadOnlyRun::GlueOverTheOutput},
                                           ReadOnlyCase{"RepairOfAPiece", ReadOnlyRun::RepairOfAPiece},
                                           ReadOnlyCase{"SplitOverTheSet", ReadOnlyRun::SplitOverTheSet}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system's null device refuses a glue as a file it cannot replace,
// the same on both systems (standard output, `-`, is how to glue to it).
#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

TEST(CliTest, GlueIntoTheNullDeviceIsRefusedAsNotARegularFile)
{
    TempDir dir;
    WriteBytes(dir / "f", Pattern(500));
    ASSERT_EQ(RunCli(dir, {"split", "--no-sync", "--piece-size=200", dir / "f"}).exitCode, 0);
    Outcome glue = RunCli(dir, {"glue", dir / "f.tem", kNullDevice});
    EXPECT_EQ(glue.exitCode, 1);
    EXPECT_EQ(glue.err, "\"" + std::string(kNullDevice) + "\" is not a regular file\n");
}

#if defined(_WIN32)
// Windows only: files whose names Windows' own reading of a path would
// trim (a dot or a space at the end) or take for a device (aux.txt,
// COM1.bin), which other systems and \\?\ paths make, and paths in that
// system's own form (\\?\C:\...). Each is split, verified and glued by
// the name it has; a set whose names other programs could not open is
// made only when asked for in the system's own form; a name given with a
// dot too many is not another file's.
struct WindowsFileCase {
    const char* name;
    const char* file;     // the file in the folder
    const char* given;    // the name the split is given, "" for `file`
    bool systemForm;      // in a path of the system's own form
    const char* refusal;  // "" when the split, verify and glue succeed
};

void PrintTo(const WindowsFileCase& c, std::ostream* os) { *os << c.name; }

class WindowsFileNameTest : public ::testing::TestWithParam<WindowsFileCase> {};

// `name` in `dir`, as \\?\C:\...\name.
std::string InSystemForm(const TempDir& dir, const std::string& name)
{
    return "\\\\?\\" + fs::path(dir.root()).make_preferred().string() + "\\" + name;
}

TEST_P(WindowsFileNameTest, ReachesTheFileOfThatName)
{
    const WindowsFileCase& c = GetParam();
    TempDir dir;
    const Bytes content = Pattern(5000, 9);
    WriteBytes(InSystemForm(dir, c.file), content);
    const std::string given = *c.given ? c.given : c.file;
    const std::string path = c.systemForm ? InSystemForm(dir, given) : dir / given;
    const auto before = Files(dir);
    Outcome split = RunCli(dir, {"split", "--no-sync", "--piece-size=1000", path});
    if (*c.refusal) {
        EXPECT_EQ(split.exitCode, 1);
        EXPECT_THAT(split.err, HasSubstr(c.refusal));
        EXPECT_EQ(Files(dir), before);
    } else {
        ASSERT_EQ(split.exitCode, 0) << split.err;
        EXPECT_TRUE(support::Exists(InSystemForm(dir, std::string(c.file) + ".000")));
        Outcome verify = RunCli(dir, {"verify", path + ".tem"});
        EXPECT_EQ(verify.exitCode, 0) << verify.err;
        const std::string glued = c.systemForm ? InSystemForm(dir, "glued") : dir / "glued";
        Outcome glue = RunCli(dir, {"glue", "--no-sync", path + ".tem", glued});
        ASSERT_EQ(glue.exitCode, 0) << glue.err;
        EXPECT_EQ(ReadBytes(dir / "glued"), content);
    }
    // Removed by the names they have: Windows' own reading of a path
    // would not reach them.
    for (const auto& name : Files(dir)) fs::remove(InSystemForm(dir, name));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsFileNameTest,
    ::testing::Values(
        WindowsFileCase{"SystemForm", "plain.bin", "", true, ""},
        WindowsFileCase{"DeviceNameWithAnExtensionInSystemForm", "aux.txt", "", true, ""},
        WindowsFileCase{"NumberedDeviceNameInSystemForm", "COM1.bin", "", true, ""},
        WindowsFileCase{"DeviceNameWithAnExtension", "aux.txt", "", false,
                        "aux.txt.000\": Windows keeps that name for a device, and its own programs could not open the "
                        "file; a path in the system's own form is taken as written: \\\\?\\"},
        WindowsFileCase{"TrailingDot", "movie.", "", false, ""},
        WindowsFileCase{"TrailingSpace", "movie ", "", false, ""},
        WindowsFileCase{"TrailingDotInSystemForm", "movie.", "", true, ""},
        WindowsFileCase{"ADotTooMany", "plain.bin", "plain.bin.", false,
                        "plain.bin.\": No such file or directory; the name is taken as it is written, with the dot "
                        "or space at its end that Windows' own programs drop"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// A name with no room for the checksum file: split without it, and the
// success message says so.
TEST(CliTest, SplitWithoutRoomForTheChecksumFileSaysSo)
{
    TempDir dir;
    const std::string source = dir / std::string(250, 'x');
    WriteBytes(source, Pattern(500));
    Outcome split = RunCli(dir, {"split", "--piece-size=200", source});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_THAT(split.out, ::testing::StartsWith("The file has know been Split\nThe set has no checksum file"));
    EXPECT_TRUE(support::Exists(source + ".tem"));
}

// A producer writing into a pipe that is quorvel-cli's standard input:
// `bytes`, then the end of the stream (or, with `hold`, silence with the
// pipe left open, as a producer that hangs). On POSIX a child process: a
// write to a reader that is gone ends its writer with SIGPIPE. On Windows,
// where that write only fails, a thread.
class Producer {
public:
    explicit Producer(Bytes bytes, bool hold = false) : bytes_(std::move(bytes)), hold_(hold)
    {
        support::MakePipe(ends_);
#if defined(_WIN32)
        writer_ = std::thread([this] {
            support::WriteToDescriptor(ends_[1], bytes_.data(), bytes_.size());
            if (!hold_) support::CloseDescriptor(std::exchange(ends_[1], -1));
        });
#else
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends_[0]);
            if (!support::WriteToDescriptor(ends_[1], bytes_.data(), bytes_.size())) ::_exit(1);
            if (hold_) ::pause();
            ::_exit(0);
        }
        support::CloseDescriptor(std::exchange(ends_[1], -1));
#endif
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    // A producer that holds the pipe is ended; one that does not is waited for.
    ~Producer()
    {
        if (ends_[0] >= 0) support::CloseDescriptor(ends_[0]);
#if defined(_WIN32)
        writer_.join();
        if (ends_[1] >= 0) support::CloseDescriptor(ends_[1]);
#else
        if (hold_) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
#endif
    }

    int readEnd() const { return ends_[0]; }
    // Once quorvel-cli holds the read end, it is the only reader.
    void Handed() { support::CloseDescriptor(std::exchange(ends_[0], -1)); }

private:
    Bytes bytes_;
    bool hold_;
    int ends_[2] = {-1, -1};
#if defined(_WIN32)
    std::thread writer_;
#else
    pid_t pid_ = -1;
#endif
};

// quorvel-cli started in `folder` with the read end of the producer's pipe
// as standard input.
support::ProgramId StartCliOnPipe(const TempDir& dir, const std::string& folder, std::vector<std::string> args,
                                  Producer& producer)
{
    const auto program = StartCli(dir, std::move(args), {.folder = folder, .in = producer.readEnd()});
    producer.Handed();
    return program;
}

Outcome SplitThroughPipe(const TempDir& dir, const std::string& folder, std::vector<std::string> args,
                         const Bytes& bytes)
{
    Producer producer(bytes);
    return Finish(dir, StartCliOnPipe(dir, folder, std::move(args), producer));
}

std::map<std::string, Bytes> FilesIn(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

// A split writes its set into a private folder beside it, which it holds
// while it runs. Killed, it leaves the folder: another split beside it
// leaves the folder alone while the first one runs, and removes it once
// the first one is dead. The first split here reads a producer that
// falls silent, so it is surely still running when the others start.
TEST(KilledSplitTest, ItsPrivateFolderIsLeftWhileItRunsAndRemovedOnceItIsDead)
{
    TempDir dir;
    const Bytes sent = Pattern(1u << 20);
    Producer producer(sent, true);
    const auto first = StartCliOnPipe(dir, dir.root(), {"split", "--piece-size=100000", "--name=x", "-"}, producer);
    // Once all that arrived is written, the folder stands still.
    std::string held;
    ASSERT_TRUE(WaitUntil([&] {
        held = PrivateFolder(dir);
        return !held.empty() && PiecesHoldAllSent(held, sent, 100000);
    })) << "the first split did not write what it was sent";
    const std::map<std::string, Bytes> written = FilesIn(held);

    WriteBytes(dir / "other", Pattern(500));
    Outcome beside = RunCli(dir, {"split", "--no-sync", "--piece-size=200", dir / "other"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(FilesIn(held), written) << "a running split's folder was touched";

    support::KillProgram(first);
    support::WaitForProgram(first);
    EXPECT_TRUE(support::Exists(held + "x.000")) << "a killed split cleaned up after itself";
    Outcome next = RunCli(dir, {"split", "--no-sync", "--piece-size=200", dir / "other"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_FALSE(fs::exists(held)) << "the folder of a killed split is left";
    for (const auto& name : Files(dir)) EXPECT_EQ(name.rfind("other", 0), 0u) << name << " left";
}

struct StreamCase {
    const char* name;
    std::size_t length;
    const char* pieceSize;
    const char* refusal;  // "" when the split must succeed
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// How many pieces a case makes: its length over its piece size (digits,
// then K or M as GNU split reads them).
std::size_t PieceCount(const StreamCase& c)
{
    char* unit = nullptr;
    std::size_t bytes = std::strtoull(c.pieceSize, &unit, 10);
    if (*unit == 'K') bytes <<= 10;
    if (*unit == 'M') bytes <<= 20;
    return c.length / bytes;
}

class StreamSplitTest : public ::testing::TestWithParam<StreamCase> {};

// What arrives through a pipe is split into the very set a split of a file
// of those bytes under that name gives, and glues back to the bytes; a
// stream too short or too long is refused with nothing left behind and the
// earlier set of that name untouched.
TEST_P(StreamSplitTest, GivesTheSetOfAFileOfTheSameBytes)
{
    const StreamCase& c = GetParam();
    if (PieceCount(c) >= 32767 && support::UnderWine()) GTEST_SKIP() << support::kWineAndManyFiles;
    TempDir dir;
    fs::create_directory(dir / "stream");
    fs::create_directory(dir / "file");
    const Bytes content = Pattern(c.length, 4);
    // An earlier set under the same name, which a refused split must keep.
    WriteBytes(dir / "stream/data.bin.000", Pattern(70, 8));
    support::WriteTemplateFile(dir / "stream/data.bin.tem", {70, "data.bin", 1, 0});
    const auto before = FilesIn(dir / "stream");

    const std::string size = std::string("--piece-size=") + c.pieceSize;
    Outcome split =
        SplitThroughPipe(dir, dir / "stream", {"split", "--no-sync", size, "--name=data.bin", "-"}, content);

    if (*c.refusal) {
        EXPECT_EQ(split.exitCode, 1);
        EXPECT_THAT(split.err, HasSubstr(c.refusal));
        EXPECT_EQ(FilesIn(dir / "stream"), before);
        return;
    }
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_THAT(split.out, ::testing::StartsWith("The file has know been Split\nThe set survives "));

    WriteBytes(dir / "file/data.bin", content);
    ASSERT_EQ(Finish(dir, StartCli(dir, {"split", "--no-sync", size, "data.bin"}, {.folder = dir / "file"})).exitCode,
              0);
    auto fromFile = FilesIn(dir / "file");
    fromFile.erase("data.bin");
    auto fromStream = FilesIn(dir / "stream");
    fromStream.erase("data.bin.000");  // compared below, with the others
    EXPECT_EQ(FilesIn(dir / "stream").at("data.bin.000"), fromFile.at("data.bin.000"));
    fromFile.erase("data.bin.000");
    EXPECT_EQ(fromStream, fromFile);

    Outcome glue = RunCli(dir, {"glue", dir / "stream/data.bin.tem", dir / "out"});
    ASSERT_EQ(glue.exitCode, 0) << glue.err;
    EXPECT_EQ(ReadBytes(dir / "out"), content);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamSplitTest,
    ::testing::Values(StreamCase{"OneOverAPieceIsTooSmall", 1001, "1000", "File Is Too Small"},
                      StreamCase{"EmptyIsTooSmall", 0, "1000", "File Is Too Small"},
                      StreamCase{"TwoOverAPiece", 1002, "1000", ""},
                      StreamCase{"ExactMultipleOfThePieceSize", 3000, "1000", ""},
                      StreamCase{"ManyBlocksOfTheDefaultSize", 5u << 20, "1350000", ""},
                      StreamCase{"PiecesLargerThanTheBuffers", 21u << 20, "9M", ""},
                      // Blocks shared by two pieces, a short last block and a short last piece.
                      StreamCase{"PiecesAcrossBlocks", (3u << 20) + 17, "700000", ""},
                      StreamCase{"MostPiecesATemplateRecords", 32767 * 3, "3", ""},
                      StreamCase{"OnePastThePieceLimit", 32767 * 3 + 1, "3",
                                 "a template records at most 32767 pieces. Its length cannot be known ahead; "
                                 "pieces of at least 4 bytes would hold what arrived"}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)  // POSIX only: a folder or nothing as standard input, and signals
// The stream's failures: what the split reads from fails, or it is stopped
// while its producer is silent. Either way nothing of the set is left.
TEST(StreamFailureTest, ReadErrorLeavesNothing)
{
    TempDir dir;
    fs::create_directory(dir / "folder");
    const auto pid = StartCli(dir, {"split", "--name=" + dir / "x", "-"},
                              {.inChild = [&] { ::dup2(::open((dir / "folder").c_str(), O_RDONLY), 0); }});
    Outcome split = Finish(dir, pid);
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_THAT(split.err, HasSubstr("Cannot read \"standard input\": Is a directory"));
    EXPECT_EQ(Files(dir), std::set<std::string>{"folder/"});

    const auto closed = StartCli(dir, {"split", "--name=" + dir / "x", "-"}, {.inChild = [] { ::close(0); }});
    split = Finish(dir, closed);
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_THAT(split.err, HasSubstr("Cannot read standard input: Bad file descriptor"));
}

TEST(StreamFailureTest, StopWhileTheProducerIsSilentRemovesThePiecesWritten)
{
    TempDir dir;
    const Bytes sent = Pattern(12u << 20);
    Producer producer(sent, true);
    const auto pid = StartCliOnPipe(dir, dir.root(), {"split", "--name=x", "-"}, producer);
    // Once it has written all it was sent, it can only be waiting for more:
    // stop it then. The producer keeps the pipe open and silent until the
    // end of the test, so a stop that waited for it would never end (and
    // the suite's time limit fails the test).
    ASSERT_TRUE(WaitUntil([&] {
        const std::string held = PrivateFolder(dir);
        return !held.empty() && PiecesHoldAllSent(held, sent, 1350000);
    })) << "the split did not write what it was sent";
    ::kill(pid, SIGTERM);
    Outcome outcome = Finish(dir, pid);
    EXPECT_EQ(outcome.killedBy, SIGTERM) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("The split was stopped before it finished; nothing it wrote was kept"));
    EXPECT_EQ(Files(dir), std::set<std::string>{}) << "a stopped split leaves nothing";
}
#endif

}  // namespace
}  // namespace quorvel
