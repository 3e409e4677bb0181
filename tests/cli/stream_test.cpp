// quorvel-cli glue TEMPLATE - in a pipe, as a script uses it: the data on
// standard output, every message on standard error, nothing of a damaged
// set on the pipe unless its recovery data rebuilds it (then the exact
// file), and a reader that goes away ending the glue as it ends cat.

#include "file_bytes.h"
#include "formats/file_names.h"
#include "operations.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Pattern;
using support::ReadBytes;
using support::TempDir;
using support::WriteBytes;
using ::testing::HasSubstr;
using ::testing::Not;

struct PipeOutcome {
    int exitCode = -1;
    int killedBy = 0;
    Bytes out;  // what came through the pipe
    std::string err;
};

// Runs quorvel-cli in `dir` with its standard output a pipe, of which the
// test reads at most `readLimit` bytes (all of it when negative) before
// closing its end.
PipeOutcome RunThroughPipe(const TempDir& dir, std::vector<std::string> args, long readLimit = -1)
{
    args.insert(args.begin(), QUORVEL_CLI);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string err = dir / "stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
        if (::chdir(dir.root().c_str()) != 0) ::_exit(127);
        // A caller that ignores SIGPIPE (as some do) must not change the ending.
        std::signal(SIGPIPE, SIG_IGN);
        ::execv(QUORVEL_CLI, argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    PipeOutcome outcome;
    unsigned char buffer[65536];
    while (readLimit < 0 || static_cast<long>(outcome.out.size()) < readLimit) {
        std::size_t want = sizeof buffer;
        if (readLimit >= 0)
            want = std::min<std::size_t>(want, static_cast<std::size_t>(readLimit) - outcome.out.size());
        const ssize_t n = ::read(pipeEnds[0], buffer, want);
        if (n <= 0) break;
        outcome.out.insert(outcome.out.end(), buffer, buffer + n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.killedBy = WTERMSIG(status);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    return outcome;
}

// "src" split into pieces of 100,000 bytes: enough to fill a pipe. Without
// recovery data, so that a damaged set is refused (see StreamRepairTest).
struct StreamSet {
    explicit StreamSet(bool checksums) : content(Pattern(450000, 21))
    {
        WriteBytes(dir / "src", content);
        PipeOutcome split = RunThroughPipe(
            dir, checksums
                     ? std::vector<std::string>{"split", "--no-sync", "--recovery=0", "--piece-size=100000", "src"}
                     : std::vector<std::string>{"split", "--no-sync", "--no-checksum", "--piece-size=100000", "src"});
        if (split.exitCode != 0) throw std::runtime_error(split.err);
    }
    TempDir dir;
    Bytes content;
};

struct StreamCase {
    const char* name;
    bool checksums;
    std::string output;
    std::function<void(const StreamSet&)> damage;
    bool whole;           // the whole file comes through the pipe and the glue succeeds
    const char* errSays;  // on standard error
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class GlueToStandardOutputTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(GlueToStandardOutputTest, DataOnTheStreamMessagesOnStandardError)
{
    const StreamCase& c = GetParam();
    StreamSet set(c.checksums);
    if (c.damage) c.damage(set);
    const auto before = set.dir.Listing();
    PipeOutcome glue = RunThroughPipe(set.dir, {"glue", "--no-sync", "src.tem", c.output});
    EXPECT_THAT(glue.err, HasSubstr(c.errSays));
    if (c.whole) {
        EXPECT_EQ(glue.exitCode, 0) << glue.err;
        EXPECT_TRUE(glue.out == set.content) << "the stream differs from the file split";
    } else {
        EXPECT_EQ(glue.exitCode, 1);
        EXPECT_TRUE(glue.out.empty()) << glue.out.size() << " bytes of a damaged set reached the stream";
    }
    auto after = set.dir.Listing();
    after.erase("stderr");
    auto expected = before;
    expected.erase("stderr");
    EXPECT_EQ(after, expected) << "a stream glue writes no file";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, GlueToStandardOutputTest,
    ::testing::Values(StreamCase{"Dash", true, "-", {}, true, "Your File has been Glued\n"},
                      StreamCase{"DashWithoutChecksums", false, "-", {}, true, "Your File has been Glued\n"},
                      StreamCase{"DevStdout", true, "/dev/stdout", {}, true, "Your File has been Glued\n"},
                      StreamCase{"ProcSelfFd1", true, "/proc/self/fd/1", {}, true, "Your File has been Glued\n"},
                      // Verified before anything is streamed: nothing of the set goes out.
                      StreamCase{"DamagedPiece", true, "-",
                                 [](const StreamSet& s) {
                                     Bytes piece = ReadBytes(s.dir / "src.002");
                                     piece[5000] ^= 1;
                                     WriteBytes(s.dir / "src.002", piece);
                                 },
                                 false, "src.002\": does not match line 5 of \"src.sha256\""},
                      StreamCase{"MissingPiece", true, "-", [](const StreamSet& s) { fs::remove(s.dir / "src.003"); },
                                 false, "src.003\": missing"},
                      StreamCase{"DamagedWithoutChecksums", false, "-",
                                 [](const StreamSet& s) {
                                     Bytes piece = ReadBytes(s.dir / "src.001");
                                     piece.pop_back();
                                     WriteBytes(s.dir / "src.001", piece);
                                 },
                                 false, "src.001\": it is 100013 bytes long"}),
    [](const auto& info) { return std::string(info.param.name); });

// `-` means standard output only as the whole argument; "./-" is a file.
TEST(GlueToStandardOutputTest, AFileNamedDashIsWrittenAsDotSlashDash)
{
    StreamSet set(true);
    PipeOutcome glue = RunThroughPipe(set.dir, {"glue", "--no-sync", "src.tem", "./-"});
    EXPECT_EQ(glue.exitCode, 0) << glue.err;
    EXPECT_EQ(std::string(glue.out.begin(), glue.out.end()), "Your File has been Glued\n");
    EXPECT_EQ(ReadBytes(set.dir / "-"), set.content);
}

// A reader that has enough (`| head -c 100`) ends the glue as it ends cat:
// by SIGPIPE, without a word, even when the caller ignored SIGPIPE.
TEST(GlueToStandardOutputTest, AReaderThatGoesAwayEndsItQuietly)
{
    StreamSet set(true);
    PipeOutcome glue = RunThroughPipe(set.dir, {"glue", "--no-sync", "src.tem", "-"}, 100);
    EXPECT_EQ(glue.killedBy, SIGPIPE) << "exit " << glue.exitCode << ": " << glue.err;
    EXPECT_EQ(glue.err, "");
    EXPECT_TRUE(glue.out == Bytes(set.content.begin(), set.content.begin() + 100));
}

// Sets with recovery data, of three shapes: many small pieces in several
// groups, and pieces too large for a stream glue to keep more than one of
// them (or even one) in memory once rebuilt.
struct RecoveryShape {
    const char* name;
    std::size_t length;
    std::size_t pieceSize;
    const char* percent;
};

// 600 pieces in 3 groups of 2 recovery blocks (1 %).
const RecoveryShape kManyPieces{"many", 599500, 1000, "1"};
// 12 pieces of 6 MiB, read ahead on worker threads, 3 recovery blocks:
// three lost pieces do not fit in memory at once.
const RecoveryShape kThreeDoNotFit{"three-do-not-fit", 11 * (6u << 20) + 5000, 6u << 20, "25"};
// 4 pieces of 17 MiB, 1 recovery block: one lost piece does not fit.
const RecoveryShape kOneDoesNotFit{"one-does-not-fit", 3 * (17u << 20) + 5000, 17u << 20, "25"};

struct RecoverableSet {
    explicit RecoverableSet(const RecoveryShape& shape) : content(Pattern(shape.length, 7))
    {
        WriteBytes(dir / "src", content);
        PipeOutcome split =
            RunThroughPipe(dir, {"split", "--no-sync", "--piece-size=" + std::to_string(shape.pieceSize),
                                 std::string("--recovery=") + shape.percent, "src"});
        if (split.exitCode != 0) throw std::runtime_error(split.err);
        fs::remove(dir / "src");
    }
    // Every file of the set, by name.
    std::map<std::string, Bytes> Files() const
    {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(dir.root()))
            if (entry.path().filename() != "stderr") files[entry.path().filename()] = ReadBytes(entry.path());
        return files;
    }
    TempDir dir;
    Bytes content;
};

void Remove(const RecoverableSet& s, const std::vector<std::string>& names)
{
    for (const auto& name : names) fs::remove(s.dir / name);
}

void FlipByte(const RecoverableSet& s, const std::string& name, std::size_t at)
{
    Bytes bytes = ReadBytes(s.dir / name);
    bytes[at] ^= 0x40;
    WriteBytes(s.dir / name, bytes);
}

struct RepairCase {
    const char* name;
    const RecoveryShape* shape;
    std::function<void(const RecoverableSet&)> damage;
    const char* given;  // in place of the template
    bool whole;         // rebuilt: the exact file on the stream, status 0
    std::vector<std::string> errSays;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class StreamRepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(StreamRepairTest, RebuiltInMemoryOrRefusedWithNothingStreamed)
{
    const RepairCase& c = GetParam();
    RecoverableSet set(*c.shape);
    c.damage(set);
    const auto before = set.Files();
    PipeOutcome glue = RunThroughPipe(set.dir, {"glue", "--no-sync", c.given, "-"});
    for (const auto& text : c.errSays) EXPECT_THAT(glue.err, HasSubstr(text));
    if (c.whole) {
        EXPECT_EQ(glue.exitCode, 0) << glue.err;
        EXPECT_THAT(glue.err, HasSubstr("Your File has been Glued\n"));
        EXPECT_EQ(glue.out.size(), set.content.size());
        EXPECT_TRUE(glue.out == set.content) << "the stream differs from the file split";
    } else {
        EXPECT_EQ(glue.exitCode, 1) << glue.err;
        EXPECT_THAT(glue.err, Not(HasSubstr("Glued")));
        EXPECT_TRUE(glue.out.empty()) << glue.out.size() << " bytes of a set that cannot be rebuilt reached the stream";
    }
    EXPECT_TRUE(set.Files() == before) << "a glue changed the set";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRepairTest,
    ::testing::Values(
        RepairCase{"OnePieceLost",
                   &kManyPieces,
                   [](const auto& s) { Remove(s, {"src.100"}); },
                   "src.tem",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.100\""}},
        RepairCase{"TwoLostInOneGroup",
                   &kManyPieces,
                   [](const auto& s) {
                       Remove(s, {"src.003", "src.006"});
                   },
                   "src.tem",
                   true,
                   {"2 pieces were rebuilt from the recovery data: \"src.003\", \"src.006\""}},
        RepairCase{"TwoLostInEachGroup",
                   &kManyPieces,
                   [](const auto& s) {
                       Remove(s, {"src.000", "src.001", "src.002", "src.597", "src.598", "src.599"});
                   },
                   "src.tem",
                   true,
                   {"6 pieces were rebuilt"}},
        RepairCase{"DamagedPiece",
                   &kManyPieces,
                   [](const auto& s) { FlipByte(s, "src.004", 500); },
                   "src.tem",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.004\""}},
        RepairCase{"TemplateLostRecoveryFileGiven",
                   &kManyPieces,
                   [](const auto& s) {
                       Remove(s, {"src.tem", "src.010"});
                   },
                   "src.rec001",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.010\""}},
        RepairCase{"ChecksumFileLost",
                   &kManyPieces,
                   [](const auto& s) {
                       Remove(s, {"src.sha256", "src.020"});
                   },
                   "src.tem",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.020\""}},
        // Structure intact: only the recovery data's checksums show it.
        RepairCase{"ChecksumFileLostAndAPieceDamaged",
                   &kManyPieces,
                   [](const auto& s) {
                       Remove(s, {"src.sha256"});
                       FlipByte(s, "src.040", 30);
                   },
                   "src.tem",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.040\""}},
        RepairCase{"ChecksumFileGivenAndDamagedPiece",
                   &kManyPieces,
                   [](const auto& s) { FlipByte(s, "src.030", 20); },
                   "src.sha256",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.030\""}},
        RepairCase{"ThreeLostInOneGroup",
                   &kManyPieces,
                   [](const auto& s) {
                       Remove(s, {"src.003", "src.009"});
                       FlipByte(s, "src.006", 100);
                   },
                   "src.tem",
                   false,
                   {"2 pieces are lost and 1 is damaged:", "\"src.003\": missing",
                    "\"src.006\": does not match its checksum", "\"src.009\": missing", "group 1 of 3",
                    "1 more piece or recovery block is needed", "nothing was written to standard output"}},
        RepairCase{"ThreeLostThatDoNotFitInMemoryAtOnce",
                   &kThreeDoNotFit,
                   [](const auto& s) {
                       Remove(s, {"src.001", "src.008"});
                       FlipByte(s, "src.004", 3u << 20);
                   },
                   "src.tem",
                   true,
                   {"3 pieces were rebuilt from the recovery data: \"src.001\", \"src.004\", \"src.008\""}},
        RepairCase{"OneLostThatDoesNotFitInMemory",
                   &kOneDoesNotFit,
                   [](const auto& s) { FlipByte(s, "src.001", 1u << 20); },
                   "src.tem",
                   true,
                   {"1 piece was rebuilt from the recovery data: \"src.001\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that has enough ends a glue that is rebuilding as it ends any
// other: quietly, by SIGPIPE.
TEST(StreamRepairTest, AReaderThatGoesAwayEndsARepairingGlueQuietly)
{
    RecoverableSet set(kManyPieces);
    Remove(set, {"src.000"});
    PipeOutcome glue = RunThroughPipe(set.dir, {"glue", "--no-sync", "src.tem", "-"}, 100);
    EXPECT_EQ(glue.killedBy, SIGPIPE) << "exit " << glue.exitCode << ": " << glue.err;
    EXPECT_EQ(glue.err, "");
    EXPECT_TRUE(glue.out == Bytes(set.content.begin(), set.content.begin() + 100));
}

// A sound piece changed after the set was verified (and its lost pieces
// rebuilt and checked) never puts a wrong byte on the stream: the stream
// fails when it reaches the changed piece, or when a lost piece is rebuilt
// again from it (one that did not fit in memory), before any byte of it.
struct LateChangeCase {
    const char* name;
    const RecoveryShape* shape;
    std::vector<std::string> lost;
    const char* changed;
    std::size_t piecesStreamed;  // whole pieces on the stream before the failure
    const char* says;
};

void PrintTo(const LateChangeCase& c, std::ostream* os) { *os << c.name; }

class StreamRepairLateChangeTest : public ::testing::TestWithParam<LateChangeCase> {};

TEST_P(StreamRepairLateChangeTest, NoWrongByteReachesTheStream)
{
    const LateChangeCase& c = GetParam();
    RecoverableSet set(*c.shape);
    Remove(set, c.lost);
    TempDir out;
    const std::string stream = out / "stream";
    const int fd = ::open(stream.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    bool changed = false;
    auto changeOnceStreaming = [&](std::uint64_t, std::uint64_t, Phase phase) {
        if (phase == Phase::Copying && !changed) {
            changed = true;
            FlipByte(set, c.changed, 100);
            // Past any doubt about the clock's tick.
            const timespec times[2] = {{1, 0}, {1, 0}};
            ::utimensat(AT_FDCWD, (set.dir / c.changed).c_str(), times, 0);
        }
        return true;
    };
    Module1::GlueOptions options;
    options.syncToDisk = false;
    options.outputDescriptor = fd;
    std::string failure;
    std::string note;
    EXPECT_FALSE(Module1::GlueFile(set.dir / "src.tem", "", failure, changeOnceStreaming, options, note));
    ::close(fd);
    EXPECT_TRUE(changed);
    EXPECT_THAT(failure, HasSubstr(c.says));
    const Bytes streamed = ReadBytes(stream);
    EXPECT_EQ(streamed.size(), c.piecesStreamed * c.shape->pieceSize);
    EXPECT_TRUE(streamed == support::Slice(set.content, 0, c.piecesStreamed * c.shape->pieceSize))
        << "only the pieces before the failure";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRepairLateChangeTest,
    ::testing::Values(
        LateChangeCase{
            "ReadAgain", &kManyPieces, {"src.002"}, "src.005", 5, "src.005\" was changed while the set was being read"},
        LateChangeCase{"ASourceOfALostPieceRebuiltAgain",
                       &kThreeDoNotFit,
                       {"src.001", "src.004", "src.008"},
                       "src.010",
                       8,
                       "src.008\" could not be rebuilt again when the stream reached it"},
        LateChangeCase{"ASourceOfALostPieceTooLargeToHold",
                       &kOneDoesNotFit,
                       {"src.001"},
                       "src.003",
                       1,
                       "src.003\" was changed while the set was being read"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop says whether any of the file had gone out: before the first byte,
// nothing was written; after it, part of the file was.
struct StopCase {
    const char* name;
    std::vector<std::string> removed;
    bool afterTheFirstByte;
    const char* says;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StreamStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StreamStopTest, SaysWhetherAnythingWasWritten)
{
    const StopCase& c = GetParam();
    RecoverableSet set(kManyPieces);
    Remove(set, c.removed);
    TempDir out;
    const std::string stream = out / "stream";
    const int fd = ::open(stream.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto stop = [&](std::uint64_t done, std::uint64_t, Phase phase) {
        if (c.afterTheFirstByte) return !(phase == Phase::Copying && done > 0);
        return phase != Phase::Verifying;
    };
    Module1::GlueOptions options;
    options.syncToDisk = false;
    options.outputDescriptor = fd;
    std::string failure;
    std::string note;
    EXPECT_FALSE(Module1::GlueFile(set.dir / "src.tem", "", failure, stop, options, note));
    ::close(fd);
    EXPECT_THAT(failure, HasSubstr("The glue was stopped before it finished; "));
    EXPECT_THAT(failure, HasSubstr(c.says));
    const Bytes streamed = ReadBytes(stream);
    EXPECT_EQ(streamed.empty(), !c.afterTheFirstByte);
    EXPECT_TRUE(streamed == support::Slice(set.content, 0, streamed.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamStopTest,
    ::testing::Values(StopCase{"WhileChecking", {}, false, "nothing was written to standard output"},
                      StopCase{"WhileStreaming", {}, true, "part of the file had been written to standard output"},
                      StopCase{"WhileStreamingARebuiltSet",
                               {"src.sha256", "src.300"},
                               true,
                               "part of the file had been written to standard output"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
