// quorvel-cli glue TEMPLATE - in a pipe, as a script uses it: the data on
// standard output, every message on standard error, nothing of a damaged
// set on the pipe, and a reader that goes away ending the glue as it ends
// cat.

#include "file_bytes.h"
#include "file_names.h"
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
        if (readLimit >= 0) want = std::min<std::size_t>(want, static_cast<std::size_t>(readLimit) - outcome.out.size());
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

// "src" split into pieces of 100,000 bytes: enough to fill a pipe.
struct StreamSet {
    explicit StreamSet(bool checksums) : content(Pattern(450000, 21))
    {
        WriteBytes(dir / "src", content);
        const std::string args = checksums ? "" : " --no-checksum";
        PipeOutcome split = RunThroughPipe(
            dir, checksums ? std::vector<std::string>{"split", "--no-sync", "--piece-size=100000", "src"}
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
    bool whole;            // the whole file comes through the pipe and the glue succeeds
    const char* errSays;   // on standard error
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
    ::testing::Values(
        StreamCase{"Dash", true, "-", {}, true, "Your File has been Glued\n"},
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
                   false, "src.002\" (line 5 of \"src.sha256\")"},
        StreamCase{"MissingPiece", true, "-", [](const StreamSet& s) { fs::remove(s.dir / "src.003"); }, false,
                   "src.003\": No such file or directory"},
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

}  // namespace
}  // namespace quorvel
