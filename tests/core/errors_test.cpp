// Failures keep their kind on their way up: a cleanup's note added to a
// system call's failure keeps its errno and file, a stop stays a stop, and
// code that collects one file's problems after another never takes a stop
// for one of them.

#include "base/reporting_failure.h"
#include "os/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

namespace quorvel {
namespace {

enum class Kind { System, Refused, Stop };

struct KindCase {
    const char* name;
    Kind kind;
    std::function<void()> fail;
};

// Named in test lists and failures by its name, not its bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class ErrorKindTest : public ::testing::TestWithParam<KindCase> {};

Kind KindOf(const std::function<void()>& run, std::string& text, int& error)
{
    try {
        run();
    } catch (const Stopped& stop) {
        text = stop.what();
        return Kind::Stop;
    } catch (const SystemError& failure) {
        text = failure.what();
        error = failure.error();
        return Kind::System;
    } catch (const Refusal& refusal) {
        text = refusal.what();
        return Kind::Refused;
    }
    ADD_FAILURE() << "nothing was thrown";
    return Kind::Refused;
}

TEST_P(ErrorKindTest, CleanupNoteKeepsTheKind)
{
    std::string text;
    int error = 0;
    const Kind kind = KindOf(
        [] {
            try {
                GetParam().fail();
            } catch (...) {
                RethrowAdding("; the 3 files it wrote were removed");
            }
        },
        text, error);
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_NE(text.find("; the 3 files it wrote were removed"), std::string::npos) << text;
    if (kind == Kind::System) {
        EXPECT_EQ(error, EIO);
    }
}

TEST_P(ErrorKindTest, ProblemCollectorsLetOnlyStopsThrough)
{
    bool collected = false;
    bool passedThrough = false;
    try {
        try {
            GetParam().fail();
        } catch (const std::runtime_error&) {
            collected = true;
        }
    } catch (const Stopped&) {
        passedThrough = true;
    }
    EXPECT_EQ(passedThrough, GetParam().kind == Kind::Stop);
    EXPECT_EQ(collected, GetParam().kind != Kind::Stop);
}

TEST_P(ErrorKindTest, ReportedWithItsOwnText)
{
    std::string text;
    EXPECT_FALSE(ReportingFailure(text, GetParam().fail));
    EXPECT_FALSE(text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorKindTest,
    ::testing::Values(KindCase{"SystemCall", Kind::System, [] { throw SystemError("write", "/data/x.000", EIO); }},
                      KindCase{"OwnCheck", Kind::Refused, [] { throw Refusal("File Is Too Small"); }},
                      KindCase{"Stop", Kind::Stop, [] { throw Stopped("The split was stopped before it finished"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemErrorTest, NamesTheFileAndKeepsItsPath)
{
    const SystemError failure("open", "/data/x\n.000", ENOENT);
    EXPECT_EQ(std::string(failure.what()), "Cannot open \"/data/x\\n.000\": No such file or directory");
    EXPECT_EQ(failure.path(), "/data/x\n.000");
    EXPECT_EQ(ErrorNumber(failure), ENOENT);
}

}  // namespace
}  // namespace quorvel
