// Texts made to fit a message box: units kept with their numbers, long
// lists cut, long paths elided, and the whole text kept for "Show Details".

#include "message_fitting.h"
#include "numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::desktop {
namespace {

// Turns each "~" of an expected text into U+00A0, so the cases can show where the no-break space
// belongs, which would otherwise look like a plain space in the source.
std::string Spaced(std::string text)
{
    // Searching again from the start still ends, because the replacement holds no "~" itself. An
    // expected text therefore cannot contain a real "~".
    for (std::size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, "\u00A0");
    return text;
}

struct Units {
    const char* name;
    std::string text, kept;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure instead of the struct's raw bytes. It must stay in the namespace of the type it prints.
void PrintTo(const Units& c, std::ostream* os) { *os << c.name; }

class KeepUnitsTest : public testing::TestWithParam<Units> {};

TEST_P(KeepUnitsTest, JoinsANumberToItsUnitOnly)
{
    // The whole text is compared, so a space joined where it should stay plain fails just as a
    // missed one does.
    EXPECT_EQ(KeepUnitsWithNumbers(GetParam().text), Spaced(GetParam().kept));
}

// The unit has to be a whole word: "3 sets" and "4 seconds" begin with the unit "s", and "2
// bytesize" with "bytes", yet their spaces stay. In the quoted name a quotation mark stands
// between the digits and " MB", so nothing is joined there either.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepUnitsTest,
    testing::Values(Units{"Percent", "3.1 % extra", "3.1~% extra"},
                    Units{"Bytes", "it is 60 bytes long", "it is 60~bytes long"},
                    Units{"OneByte", "only 1 byte", "only 1~byte"},
                    Units{"Megabytes", "needs 1.4 MB (1400000 bytes)", "needs 1.4~MB (1400000~bytes)"},
                    Units{"BinaryUnits", "up to 16 MiB, 2 GiB", "up to 16~MiB, 2~GiB"},
                    Units{"SpeedAndTime", "850 MB/s, 3 s left, 2 min", "850~MB/s, 3~s left, 2~min"},
                    Units{"CountsStay", "2 pieces, group 1 of 3", "2 pieces, group 1 of 3"},
                    Units{"WordsAfterANumberStay", "in 3 sets, 2 bytesize, 4 seconds",
                          "in 3 sets, 2 bytesize, 4 seconds"},
                    Units{"AQuotedNameStays", "\"x.rec000\" MB", "\"x.rec000\" MB"}),
    [](const testing::TestParamInfo<Units>& info) { return info.param.name; });

// The values sit on both sides of the first comma, 999 and 1000, and end at the largest unsigned
// 64-bit number, which a signed parameter could not hold.
TEST(Numbers, ThousandsAreSeparated)
{
    EXPECT_EQ(WithThousands(0), "0");
    EXPECT_EQ(WithThousands(999), "999");
    EXPECT_EQ(WithThousands(1000), "1,000");
    EXPECT_EQ(WithThousands(1350000), "1,350,000");
    EXPECT_EQ(WithThousands(18446744073709551615ull), "18,446,744,073,709,551,615");
}

// `listed` is the length given to both lists in the text, and `shown` is how many lines of each
// must remain.
struct Listing {
    const char* name;
    int listed, shown;
};

void PrintTo(const Listing& c, std::ostream* os) { *os << c.name; }

class FitListsTest : public testing::TestWithParam<Listing> {};

// The search resumes one byte after each match, so overlapping matches would be counted too.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Each list is cut on its own; the lines around and between the lists
// (what to do next, what was left as it was) always stay.
TEST_P(FitListsTest, CutsEachLongListAfterTen)
{
    const auto [name, listed, shown] = GetParam();
    std::string pieces, groups;
    // The two lists end their lines differently, so the lines left of each can be counted
    // separately in the fitted text.
    for (int k = 0; k < listed; ++k) pieces += "  \"x." + std::to_string(100 + k) + "\": missing\n";
    for (int g = 0; g < listed; ++g) groups += "  group " + std::to_string(g + 1) + ": lacks one\n";
    const std::string text = "The recovery data is not enough:\n" + pieces + "and too many in these groups:\n" +
                             groups + "so nothing was glued\nTo rebuild the set, find...";
    const std::string fitted = FitLists(text);
    EXPECT_EQ(Count(fitted, ": missing"), static_cast<std::size_t>(shown));
    EXPECT_EQ(Count(fitted, ": lacks one"), static_cast<std::size_t>(shown));
    // With 12 lines listed and 10 shown, "and 2 more" must appear twice, once for each list. Where
    // nothing is cut, the text looked for is "and 0 more", which must not appear.
    EXPECT_EQ(Count(fitted, "and " + std::to_string(listed - shown) + " more"), listed == shown ? 0u : 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(fitted.rfind("The recovery data is not enough:\n", 0), 0u);
    EXPECT_NE(fitted.find("\nand too many in these groups:\n"), std::string::npos);
    EXPECT_NE(fitted.find("\nso nothing was glued\nTo rebuild the set, find..."), std::string::npos);
}

// Eleven is the edge: a list one line over ten stays whole, since a line saying "and 1 more" would
// take the place of the one it hides. Twelve is the first length that is cut.
INSTANTIATE_TEST_SUITE_P(Cases, FitListsTest,
                         testing::Values(Listing{"Two", 2, 2}, Listing{"ElevenAllShown", 11, 11},
                                         Listing{"TwelveCutAfterTen", 12, 10}, Listing{"FortyCutAfterTen", 40, 10}),
                         [](const testing::TestParamInfo<Listing>& info) { return info.param.name; });

// The 4,000-character path: the box shows its start and end, and
// the whole path stays behind "Show Details".
TEST(FitForMessageBox, ALongPathIsElidedInTheMiddle)
{
    const std::string path = "/data/" + std::string(4000, 'a') + "/end-of-it.bin";
    const std::string text = "Cannot open \"" + path + "\": No such file or directory";
    // The numbers are the longest run without a space, in characters, and the number of lines, as
    // the two tests below show.
    const FittedMessage fitted = FitForMessageBox(text, 90, 24);
    EXPECT_EQ(fitted.details, text);
    EXPECT_LT(fitted.shown.size(), 200u);
    EXPECT_EQ(fitted.shown.rfind("Cannot open \"/data/aaa", 0), 0u) << fitted.shown;
    EXPECT_NE(fitted.shown.find("\u2026"), std::string::npos);
    EXPECT_NE(fitted.shown.find("end-of-it.bin\": No such file or directory"), std::string::npos) << fitted.shown;
}

TEST(FitForMessageBox, ElidesWholeCharactersOnly)
{
    // Each é is two bytes in UTF-8, so a cut made by counting bytes could leave half a character.
    // The limit of 21 characters leaves 10 at each end and one for the ellipsis.
    std::string word;
    for (int i = 0; i < 200; ++i) word += "\xC3\xA9";  // é
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "\xC3\xA9";
    EXPECT_EQ(FitForMessageBox(word, 21, 24).shown, ten + "\u2026" + ten);
}

TEST(FitForMessageBox, TooManyLinesGoBehindShowDetails)
{
    // The text has 41 lines and so 40 line breaks, of which exactly 24 may remain in what is
    // shown.
    std::string text = "First line";
    for (int i = 0; i < 40; ++i) text += "\nline " + std::to_string(i);
    const FittedMessage fitted = FitForMessageBox(text, 90, 24);
    EXPECT_EQ(fitted.details, text);
    EXPECT_EQ(Count(fitted.shown, "\n"), 24u);
    EXPECT_NE(fitted.shown.find("Show Details"), std::string::npos);
}

// The default limits apply here. Empty details mean that nothing was held back.
TEST(FitForMessageBox, AShortTextIsShownWhole)
{
    const FittedMessage fitted = FitForMessageBox("File Is Too Small");
    EXPECT_EQ(fitted.shown, "File Is Too Small");
    EXPECT_EQ(fitted.details, "");
}

}  // namespace
}  // namespace quorvel::desktop
