// Commands shown for pasting: every file name comes back from the shell as
// the one word it was, whatever it holds, and nothing in it runs. Checked by
// running the quoted text through the shells themselves: dash (sh) and bash
// for names in single quotes, bash for names with control characters, which
// take $'...'.

#include "file_bytes.h"
#include "operations.h"
#include "os/shell_words.h"
#include "temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using ::testing::HasSubstr;

// What `shell -c script` writes to its standard output.
std::string OutputOf(const char* shell, const std::string& script)
{
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp(shell, shell, "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

// The words a shell makes of `line`, as `printf '%s\0'` gives them back.
std::vector<std::string> WordsOf(const char* shell, const std::string& line)
{
    const std::string out = OutputOf(shell, "printf '%s\\0' " + line);
    std::vector<std::string> words;
    for (std::size_t at = 0; at < out.size();) {
        const auto end = out.find('\0', at);
        if (end == std::string::npos) break;
        words.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

struct HostileName {
    const char* name;
    std::string word;
};

void PrintTo(const HostileName& c, std::ostream* os) { *os << c.name; }

class ShellWordTest : public ::testing::TestWithParam<HostileName> {};

TEST_P(ShellWordTest, ComesBackAsTheSameOneWordAndRunsNothing)
{
    const std::string& word = GetParam().word;
    const std::string quoted = PosixShellWord(word);
    // Nothing that could steer the terminal showing it.
    for (const char c : quoted)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << "a control byte shown as it is";
    // A word that marks it ran would show up in the output, and so would
    // anything split off.
    const std::vector<std::string> expected = {word};
    EXPECT_EQ(WordsOf("bash", quoted), expected) << quoted;
    if (quoted.rfind("$'", 0) != 0) {
        EXPECT_EQ(WordsOf("sh", quoted), expected) << quoted;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShellWordTest,
    ::testing::Values(HostileName{"Plain", "movie.avi.tem"}, HostileName{"Path", "/data/set 1/movie.avi.tem"},
                      HostileName{"Empty", ""}, HostileName{"Space", "my movie.tem"},
                      HostileName{"SingleQuote", "it's.tem"}, HostileName{"Quotes", "'\"''\"'.tem"},
                      HostileName{"CommandSubstitution", "r$(echo ran).bin.tem"},
                      HostileName{"Backticks", "r`id -un``date +%Y`.bin.tem"},
                      HostileName{"Variables", "$HOME${PATH}$1$@.tem"}, HostileName{"Separators", "a;b&c|d>e<f.tem"},
                      HostileName{"Globs", "*?[a].tem"}, HostileName{"Backslashes", "a\\b\\'c\\.tem"},
                      HostileName{"Newline", "a\nb.tem"}, HostileName{"TrailingNewline", "a.tem\n"},
                      HostileName{"Tab", "a\tb.tem"}, HostileName{"Escape", "a\x1b[2Jb.tem"},
                      HostileName{"ControlAndQuote", "a\x01'b\\.tem"}, HostileName{"LeadingDash", "-rf.tem"},
                      HostileName{"Tilde", "~root/x.tem"},
                      HostileName{"NonAscii", "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.tem"},
                      HostileName{"C1Control", "a\xc2\x9b"
                                               "31mb.tem"},
                      HostileName{"Comment", "#x.tem"}, HostileName{"History", "!!.tem"}),
    [](const auto& info) { return std::string(info.param.name); });

// cmd.exe and CommandLineToArgvW: double quotes, a quote inside as \", and
// backslashes doubled only where a quote follows them.
struct WindowsCase {
    const char* name;
    std::string word;
    std::string quoted;
};

void PrintTo(const WindowsCase& c, std::ostream* os) { *os << c.name; }

class WindowsShellWordTest : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsShellWordTest, QuotesAsCommandLineToArgvWReadsIt)
{
    EXPECT_EQ(WindowsShellWord(GetParam().word), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsShellWordTest,
                         ::testing::Values(WindowsCase{"Plain", "C:\\data\\movie.avi.tem", "C:\\data\\movie.avi.tem"},
                                           WindowsCase{"Space", "C:\\my data\\x.tem", "\"C:\\my data\\x.tem\""},
                                           WindowsCase{"Empty", "", "\"\""}, WindowsCase{"Quote", "a\"b", "\"a\\\"b\""},
                                           WindowsCase{"BackslashBeforeQuote", "a\\\"b", "\"a\\\\\\\"b\""},
                                           WindowsCase{"TrailingBackslash", "C:\\my dir\\", "\"C:\\my dir\\\\\""},
                                           WindowsCase{"BackslashesInside", "a\\\\b c", "\"a\\\\b c\""},
                                           WindowsCase{"Percent", "100%.tem", "\"100%.tem\""},
                                           WindowsCase{"Metacharacters", "a&b^c(d).tem", "\"a&b^c(d).tem\""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCommandTest, OperandsAfterDoubleDashWhenOneLooksLikeAnOption)
{
    EXPECT_EQ(ShellCommand({"quorvel-cli", "repair"}, {"x y.tem"}), "quorvel-cli repair " + ShellWord("x y.tem"));
    const std::string line = ShellCommand({"quorvel-cli", "glue"}, {"-x.tem"});
    EXPECT_EQ(WordsOf("sh", line.substr(line.find(' ') + 1)), (std::vector<std::string>{"glue", "--", "-x.tem"}));
}

// Verify's advice on a set whose name holds shell code: pasted into a
// shell, the command gives quorvel-cli the set's file, and runs nothing else.
struct AdviceCase {
    const char* name;
    std::function<void(const std::string& base)> damage;
    const char* subcommand;
    const char* after;  // what the message holds after the command, or "" for its end
};

void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class PastedAdviceTest : public ::testing::TestWithParam<AdviceCase> {};

void Flip(const std::string& path)
{
    auto bytes = support::ReadBytes(path);
    bytes.at(20) ^= 0x40;
    support::WriteBytes(path, bytes);
}

TEST_P(PastedAdviceTest, GivesTheSetsFileAsOneWord)
{
    const AdviceCase& c = GetParam();
    support::TempDir dir;
    const std::string base = dir / "r$(id -un)`date +%Y`; touch ran; x.bin";
    support::WriteBytes(base, support::Pattern(600 * 100, 3));
    Module1::SplitOptions options;
    options.syncToDisk = false;
    options.recoveryPercent = 1;
    std::string failure;
    ASSERT_TRUE(Module1::SplitFile(base, 0, failure, 100, {}, options)) << failure;
    c.damage(base);

    Module1::VerifyReport report;
    EXPECT_FALSE(Module1::VerifySet(base + ".tem", report, failure));
    const std::string text = report.repair;
    const auto start = text.find("quorvel-cli ");
    ASSERT_NE(start, std::string::npos) << text;
    const auto end = *c.after ? text.find(c.after, start) : text.size();
    ASSERT_NE(end, std::string::npos) << text;
    const std::string command = text.substr(start, end - start);
    const std::string out = OutputOf("bash", "cd " + PosixShellWord(dir.root()) +
                                                 " && quorvel-cli() { printf '%s\\0' \"$@\"; }; " + command);
    std::vector<std::string> words{c.subcommand, base + ".tem"};
    if (std::string(c.subcommand) == "glue") words.push_back("OUTPUT");
    std::string expected;
    for (const auto& word : words) expected += word + '\0';
    EXPECT_EQ(out, expected) << command;
    EXPECT_FALSE(std::filesystem::exists(dir / "ran")) << command;
}

INSTANTIATE_TEST_SUITE_P(
    Advice, PastedAdviceTest,
    ::testing::Values(AdviceCase{"Repair", [](const std::string& base) { std::filesystem::remove(base + ".001"); },
                                 "repair", ""},
                      // Three damaged pieces in one group of two recovery
                      // blocks: glued unchecked, or not at all.
                      AdviceCase{"GlueUnchecked",
                                 [](const std::string& base) {
                                     for (const char* k : {".000", ".003", ".006"}) Flip(base + k);
                                 },
                                 "glue", "; nothing checks"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
