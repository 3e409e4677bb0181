// What the windows say about a run: when they ask before replacing, when
// they offer a repair, and what they say of a file too large for them.

#include "file_bytes.h"
#include "outcome_words.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace quorvel::desktop {
namespace {

// A question is due only for a file that would be lost. A new name, a folder and an empty box each
// give none.
TEST(AsksBeforeReplacing, OnlyWhereAFileIsThere)
{
    support::TempDir dir;
    support::WriteBytes(dir / "mine.bin", {1, 2});
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(AsksBeforeReplacing(dir / "mine.bin"));
    EXPECT_FALSE(AsksBeforeReplacing(dir / "new.bin"));
    // The folder does exist, so a bare test for existence would be wrong here.
    EXPECT_FALSE(AsksBeforeReplacing(dir / "folder"));
    EXPECT_FALSE(AsksBeforeReplacing(""));
    // The question names the file without its folder.
    EXPECT_EQ(ReplaceQuestion(dir / "mine.bin"), "mine.bin already exists. Replace it?");
}

// Decided by what the glue rebuilt, not by what its note says.
TEST(OffersRepair, WhenTheGlueRebuiltPieces)
{
    EXPECT_FALSE(OffersRepair({}));
    // The note is filled in but the list of rebuilt pieces is empty, so a test of the note alone
    // would offer a repair here.
    EXPECT_FALSE(OffersRepair({"every piece matches the checksums of the recovery data", {}, {}}));
    // The members are set by position: the note, the rebuilt pieces, then the shortfall.
    // Reordering them in the report would change what these lines mean.
    const Module1::GlueReport rebuilt{"1 piece was rebuilt from the recovery data: \"/d/x.001\"", {"/d/x.001"}, {}};
    EXPECT_TRUE(OffersRepair(rebuilt));
    EXPECT_EQ(GlueDone(rebuilt), std::string("Your File has been Glued\n\n") + rebuilt.note);
}

// `said` is the entire message expected, compared character for character, including its blank
// lines and indents.
struct Failed {
    const char* name;
    Module1::GlueShortfall shortfall;
    std::string said;
};

void PrintTo(const Failed& c, std::ostream* os) { *os << c.name; }

class GlueFailedTest : public testing::TestWithParam<Failed> {};

// Whole sentences from the glue's data: what is wrong, by file; whether it
// can be glued; what to do. Never the core's own text, which is for a
// command line.
TEST_P(GlueFailedTest, SaysWhatIsWrongAndWhatToDo)
{
    Module1::GlueReport report;
    report.shortfall = GetParam().shortfall;
    // The second argument is a fallback: it comes back unchanged when the shortfall is empty, as
    // in the NoShortfall case, and must not appear in the other messages.
    EXPECT_EQ(GlueFailed(report, "the core's own text"), GetParam().said);
}

// Gives names to the shortfall's members, which are filled by position. `stillNeeded` is the
// number of pieces that must be found before the recovery data can make up for the rest.
Module1::GlueShortfall Short(std::vector<std::string> missing, std::vector<std::string> damaged, bool hasRecovery,
                             std::int64_t stillNeeded)
{
    return {std::move(missing), std::move(damaged), hasRecovery, stillNeeded};
}

// The cases cover the choices of wording. "/d/../data/./small.bin.002" must be shown as
// "/data/small.bin.002", and the folder to put the piece in comes from that resolved path. Three
// bad pieces with 1 still needed give "at least 1 of them must be found", while a single bad piece
// takes the singular and is simply beyond the recovery data. The advice about a sound copy appears
// only where a piece is damaged.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlueFailedTest,
    testing::Values(
        Failed{"NoShortfall", {}, "the core's own text"},
        Failed{"OneMissingWithoutRecoveryData", Short({"/d/../data/./small.bin.002"}, {}, false, 0),
               "The file cannot be glued yet: 1 piece of the set is missing.\n\nMissing:\n    /data/small.bin.002\n\n"
               "The set has no recovery data to rebuild it from, so it must be found. Find it, put it in /data beside "
               "the other pieces, and glue again. Nothing was written."},
        Failed{"MissingAndDamagedBeyondTheRecoveryData", Short({"/d/x.000", "/d/x.003"}, {"/d/x.006"}, true, 1),
               "The file cannot be glued yet: 2 pieces of the set are missing and 1 is damaged.\n\nMissing:\n    "
               "/d/x.000\n    /d/x.003\nDamaged:\n    /d/x.006\n\nThe set's recovery data can make up for some of "
               "them, but not for all: at least 1 of them must be found. Find them (a sound copy of a damaged piece), "
               "put them in /d beside the other pieces, and glue again. Nothing was written."},
        Failed{"OneDamagedBeyondTheRecoveryData", Short({}, {"/d/x.006"}, true, 1),
               "The file cannot be glued yet: 1 piece of the set is damaged.\n\nDamaged:\n    /d/x.006\n\nThe "
               "set's recovery data cannot make up for it. Find it (a sound copy of a damaged piece), put it in /d "
               "beside the other pieces, and glue again. Nothing was written."}),
    [](const testing::TestParamInfo<Failed>& info) { return info.param.name; });

// `said` holds only what follows the heading and its blank line, which the test adds itself.
struct Survival {
    const char* name;
    Module1::SplitReport report;
    std::string said;
};

void PrintTo(const Survival& c, std::ostream* os) { *os << c.name; }

class SplitDoneTest : public testing::TestWithParam<Survival> {};

// One plain sentence of what the set survives, whatever the plan's shape.
TEST_P(SplitDoneTest, SaysWhatTheSetSurvivesInOneSentence)
{
    EXPECT_EQ(SplitDone(GetParam().report), "The file has know been Split\n\n" + GetParam().said);
}

// The note is a placeholder that no expected text contains, so the sentence has to be built from
// the three numbers.
Module1::SplitReport Survives(std::int64_t pieces, std::int32_t survives, std::int32_t groups)
{
    Module1::SplitReport report;
    report.note = "The set survives ...";
    report.pieces = pieces;
    report.survives = survives;
    report.groups = groups;
    return report;
}

// Adds a settled interruption to the numbers of the OneGroup case. Its line must come first, with
// a blank line before the usual sentence.
Module1::SplitReport Settled()
{
    Module1::SplitReport report = Survives(796, 24, 1);
    report.settled = {"An interrupted split of \"a.bin\" was finished: the set is the new one"};
    return report;
}

// The note and the reason hold the same text, which must be said once, with a full stop added.
Module1::SplitReport WithoutChecksums()
{
    Module1::SplitReport report;
    report.note = report.noChecksumReason = "The set was written without its checksum file: its name is too long";
    return report;
}

// Only the note differs from an empty report, for which the next test expects the heading alone. A
// filled note with no numbers and no checksum reason is thus what brings out the sentence about
// missing recovery data.
Module1::SplitReport NoRecoveryData()
{
    Module1::SplitReport report;
    report.note = "The set has no recovery data";
    return report;
}

// With nothing to add, the blank line after the heading goes too.
TEST(SplitDone, SaysNothingMoreWhereNothingWasReported) { EXPECT_EQ(SplitDone({}), "The file has know been Split"); }

// The longest run of lost pieces is the groups times what each survives: 250 × 6 = 1,500 of 32,767
// pieces. It is left out for a single group, where it equals the first number, and for 5 × 2 = 10
// of 10 pieces, where it would cover the whole set. A count of one takes "is" and drops "up to".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDoneTest,
    testing::Values(
        Survival{"OneGroup", Survives(796, 24, 1),
                 "It can be glued even if up to 24 of its pieces are lost or damaged."},
        Survival{"One", Survives(2, 1, 1), "It can be glued even if 1 of its pieces is lost or damaged."},
        Survival{"Groups", Survives(32767, 6, 250),
                 "It can be glued even if up to 6 of its pieces are lost or damaged, or up to 1,500 in a row."},
        Survival{"GroupsCoveringEveryPiece", Survives(10, 2, 5),
                 "It can be glued even if up to 2 of its pieces are lost or damaged."},
        Survival{"SettledFirst", Settled(),
                 "An interrupted split of \"a.bin\" was finished: the set is the new one\n\nIt can be glued even if "
                 "up to 24 of its pieces are lost or damaged."},
        Survival{"NoChecksumFile", WithoutChecksums(),
                 "The set was written without its checksum file: its name is too long."},
        Survival{"NoRecoveryData", NoRecoveryData(),
                 "It has no recovery data: if one of its pieces is lost or damaged, the file cannot be glued."}),
    [](const testing::TestParamInfo<Survival>& info) { return info.param.name; });

// The piece size is kept in two forms: plain digits for the command, which has to be usable as
// typed, and digits with commas for the sentence.
struct Sized {
    const char* name;
    std::uint64_t size;
    bool tooLarge;
    std::string sizeWords;
    std::string pieceSize;
    std::string pieceSizeWords;
};

void PrintTo(const Sized& c, std::ostream* os) { *os << c.name; }

class TooLargeTest : public testing::TestWithParam<Sized> {};

TEST_P(TooLargeTest, NamesTheLimitAndWhatWorks)
{
    const auto said = TooLargeToSplit("/images/disk image's.img", GetParam().size);
    ASSERT_EQ(said.has_value(), GetParam().tooLarge);
    // A size within the limit gives no message, so the remaining checks, and the empty strings of
    // that case, do not apply.
    if (!said) return;
    EXPECT_NE(said->find("\"disk image's.img\" is " + GetParam().sizeWords + "\u00A0GB"), std::string::npos) << *said;
    // The limit is 32,767 × 1,350,000 = 44,235,450,000 bytes, shown as 44.2 GB in units of
    // 1,000,000,000 bytes.
    EXPECT_NE(said->find("up to 44.2\u00A0GB (32,767 pieces of 1,350,000 bytes each)"), std::string::npos) << *said;
    // The smallest piece size that fits, spelled out as a shell takes it.
    EXPECT_NE(said->find("pieces of " + GetParam().pieceSizeWords + " bytes"), std::string::npos) << *said;
    // A shell's single-quoted text cannot hold a single quote, so the path's own is written by
    // closing the quotes, adding an escaped quote and opening them again.
    EXPECT_NE(
        said->find("\n    quorvel-cli split --piece-size=" + GetParam().pieceSize + " '/images/disk image'\\''s.img'"),
        std::string::npos)
        << *said;
}

// The piece size is the file size divided by 32,767, rounded up: 50,000,000,000 gives 1,525,925
// and a remainder, hence 1,525,926. Rounding down would need one piece too many. One byte over the
// limit already raises 1,350,000 to 1,350,001, though the size still reads 44.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, TooLargeTest,
    testing::Values(Sized{"AtTheLimit", 1'350'000ull * 32767, false, "", "", ""},
                    Sized{"OneByteOver", 1'350'000ull * 32767 + 1, true, "44.2", "1350001", "1,350,001"},
                    Sized{"FiftyGigabytes", 50'000'000'000ull, true, "50.0", "1525926", "1,525,926"},
                    Sized{"TwoTerabytes", 2'000'000'000'000ull, true, "2,000.0", "61037019", "61,037,019"}),
    [](const testing::TestParamInfo<Sized>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::desktop
