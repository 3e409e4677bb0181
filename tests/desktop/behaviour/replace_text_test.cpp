// ReplaceText as the glue window's function, and the rule its timer
// applies with it to the new file's box.

#include "replace_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::desktop {
namespace {

// Checks two string functions by table: each row supplies an input and the exact text expected
// back. Replacement rows pass through ReplaceTextTest into ReplaceText, while Tick rows pass
// through TimerTickTest into WithoutTypedTemplateSuffix, which is stricter about where ".tem" may
// go. The rows share no state, so they can run in any order.
struct Replacement {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string text, charfind, charchange, result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it, failures would dump the struct's raw bytes.
void PrintTo(const Replacement& c, std::ostream* os) { *os << c.name; }

class ReplaceTextTest : public testing::TestWithParam<Replacement> {};

TEST_P(ReplaceTextTest, ReplacesEveryOccurrenceOnce)
{
    const Replacement& c = GetParam();
    EXPECT_EQ(ReplaceText(c.text, c.charfind, c.charchange), c.result);
}

// One pass, never rescanning its own output: "aa" with "a" to "aa" ends at "aaaa", and cutting
// ".tem" from "a.t.temem" leaves a newly joined "a.tem". An empty charfind returns the text
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTextTest,
    testing::Values(Replacement{"EqualLengthsInPlace", "abcabc", "b", "x", "axcaxc"},
                    Replacement{"LongerReplacementReturns", "aa", "a", "aa", "aaaa"},
                    Replacement{"JoinedAheadStaysForTheNextCall", "a.t.temem", ".tem", "", "a.tem"},
                    Replacement{"TemplateSuffix", "C:\\out\\movie.avi.tem", ".tem", "", "C:\\out\\movie.avi"},
                    Replacement{"CaseSensitive", "x.TEM.Tem", ".tem", "", "x.TEM.Tem"},
                    Replacement{"Several", ".tem.a.tem.tem", ".tem", "", ".a"},
                    Replacement{"NothingFound", "plain", ".tem", "", "plain"},
                    Replacement{"EmptyText", "", ".tem", "", ""},
                    Replacement{"EmptyCharfindReturns", "abc", "", "x", "abc"},
                    Replacement{"ShorterReplacement", "aXXbXX", "XX", "y", "ayby"},
                    Replacement{"Utf8Around", "d\xC3\xA9j\xC3\xA0.tem", ".tem", "", "d\xC3\xA9j\xC3\xA0"}),
    [](const testing::TestParamInfo<Replacement>& info) { return info.param.name; });

struct Tick {
    const char* name;
    std::string typed, shown;
};

void PrintTo(const Tick& c, std::ostream* os) { *os << c.name; }

class TimerTickTest : public testing::TestWithParam<Tick> {};

// Only where the suffix ends the path: a name or folder with ".tem" inside
// is where the person means to write.
TEST_P(TimerTickTest, RemovesTheSuffixOnlyAtTheEnd)
{
    EXPECT_EQ(WithoutTypedTemplateSuffix(GetParam().typed), GetParam().shown);
}

// Endings come off repeatedly, in either form: "x.Tem.tem" loses ".tem", then ".Tem". "a.t.temem"
// ends in "emem", so it stays whole, unlike under ReplaceText.
INSTANTIATE_TEST_SUITE_P(Cases, TimerTickTest,
                         testing::Values(Tick{"TemplateName", "C:\\out\\movie.avi.tem", "C:\\out\\movie.avi"},
                                         Tick{"BothFormsInOneTick", "C:\\out\\x.Tem.tem", "C:\\out\\x"},
                                         Tick{"CapitalForm", "/data/x.bin.Tem", "/data/x.bin"},
                                         Tick{"InsideAName", "other/notes.template.bin", "other/notes.template.bin"},
                                         Tick{"InAFolder", "my.temporary/x.bin", "my.temporary/x.bin"},
                                         Tick{"InAFolderAndAtTheEnd", "my.tem/x.tem", "my.tem/x"},
                                         Tick{"OtherCasesStay", "x.TEM", "x.TEM"}, Tick{"OnlyTheSuffix", ".tem", ""},
                                         Tick{"SuffixJoinedByTheRemoval", "a.t.temem", "a.t.temem"},
                                         Tick{"Empty", "", ""}),
                         [](const testing::TestParamInfo<Tick>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::desktop
