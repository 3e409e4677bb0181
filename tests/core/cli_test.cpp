// quorvel-cli as a user meets it: texts, exit codes and where they go.

#include "file_bytes.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this; RunCli hands it on so that the child runs with
// the test's own environment.
extern char** environ;

namespace quorvel {
namespace {

using support::TempDir;
using ::testing::HasSubstr;

// The exit code stays -1 when the program cannot be started or is ended by a signal, so it matches
// none of the codes the tests expect.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program to its end with stdout and stderr sent to files of those names in dir, then
// reads both back. Each run truncates them, so one test can call this repeatedly with the same
// folder.
Outcome RunCli(const TempDir& dir, std::vector<std::string> args)
{
    // This has to come before the pointers below are taken: inserting later could move the strings
    // and leave argv dangling.
    args.insert(args.begin(), QUORVEL_CLI);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome outcome;
    // posix_spawn returns an error number, or 0 on success; only then does pid name a child to
    // wait for.
    if (posix_spawn(&pid, QUORVEL_CLI, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = Slurp(dir / "stdout");
    outcome.err = Slurp(dir / "stderr");
    return outcome;
}

TEST(CliTest, SplitThenGluePrintsTheProgramsTexts)
{
    TempDir dir;
    const auto content = support::Pattern(1000);
    support::WriteBytes(dir / "f.bin", content);

    // 1000 bytes in pieces of 300 make four, the last of 100 bytes; numbered from 5 they end at
    // 008.
    Outcome split = RunCli(dir, {"split", dir / "f.bin", "--piece-size", "300", "--first-number", "5"});
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(split.out, "The file has know been Split\n");
    EXPECT_EQ(split.err, "") << "no progress display when stderr is not a terminal";
    EXPECT_TRUE(support::Exists(dir / "f.bin.008"));

    Outcome glue = RunCli(dir, {"glue", dir / "f.bin.tem", dir / "g.bin"});
    EXPECT_EQ(glue.exitCode, 0);
    EXPECT_EQ(glue.out, "Your File has been Glued\n");
    EXPECT_EQ(support::ReadBytes(dir / "g.bin"), content);
}

TEST(CliTest, FailurePrintsTheReasonOnStderr)
{
    TempDir dir;
    support::WriteBytes(dir / "small", support::Pattern(10));
    Outcome tooSmall = RunCli(dir, {"split", dir / "small"});
    EXPECT_EQ(tooSmall.exitCode, 1);
    EXPECT_EQ(tooSmall.out, "");
    EXPECT_EQ(tooSmall.err, "File Is Too Small\n");

    Outcome missing = RunCli(dir, {"glue", dir / "none.tem", dir / "out"});
    EXPECT_EQ(missing.exitCode, 1);
    // Only part of the text is compared, because the temporary folder's path comes before it.
    EXPECT_THAT(missing.err, HasSubstr("none.tem\": No such file or directory"));
}

// The parameter holds the words after the program's name.
class CliUsageTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliUsageTest, WrongWordsPrintUsageAndExitTwo)
{
    TempDir dir;
    Outcome outcome = RunCli(dir, GetParam());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr("Usage:"));
    EXPECT_EQ(outcome.out, "");
}

// 99999999999 is a number but does not fit in 32 bits, and the last case gives glue an option of
// split's. Tests are named by position, so a case inserted midway renames those after it.
INSTANTIATE_TEST_SUITE_P(Words, CliUsageTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"cut", "x"},
                                           std::vector<std::string>{"split"},
                                           std::vector<std::string>{"split", "a", "b"},
                                           std::vector<std::string>{"split", "a", "--piece-size", "lots"},
                                           std::vector<std::string>{"split", "a", "--piece-size", "99999999999"},
                                           std::vector<std::string>{"split", "a", "--piece-size"},
                                           std::vector<std::string>{"glue", "t.tem"},
                                           std::vector<std::string>{"glue", "t.tem", "o", "--piece-size", "5"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Help that was asked for is a success, unlike the usage text after wrong words, which goes to
// stderr with exit code 2.
TEST(CliTest, HelpGoesToStdout)
{
    TempDir dir;
    Outcome outcome = RunCli(dir, {"--help"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, HasSubstr("quorvel-cli split FILE"));
}

}  // namespace
}  // namespace quorvel
