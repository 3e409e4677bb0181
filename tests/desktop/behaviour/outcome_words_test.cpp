// What the windows say about a run: when they ask before replacing, when
// they offer a repair, and what they say of a file too large for them.

#include "file_bytes.h"
#include "outcome_words.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorvel::desktop {
namespace {

TEST(AsksBeforeReplacing, OnlyWhereAFileIsThere)
{
    support::TempDir dir;
    support::WriteBytes(dir / "mine.bin", {1, 2});
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(AsksBeforeReplacing(dir / "mine.bin"));
    EXPECT_FALSE(AsksBeforeReplacing(dir / "new.bin"));
    EXPECT_FALSE(AsksBeforeReplacing(dir / "folder"));
    EXPECT_FALSE(AsksBeforeReplacing(""));
    EXPECT_EQ(ReplaceQuestion(dir / "mine.bin"), "mine.bin already exists. Replace it?");
}

// Decided by what the glue rebuilt, not by what its note says.
TEST(OffersRepair, WhenTheGlueRebuiltPieces)
{
    EXPECT_FALSE(OffersRepair({}));
    EXPECT_FALSE(OffersRepair({"every piece matches the checksums of the recovery data", {}}));
    const Module1::GlueReport rebuilt{"1 piece was rebuilt from the recovery data: \"/d/x.001\"", {"/d/x.001"}};
    EXPECT_TRUE(OffersRepair(rebuilt));
    EXPECT_EQ(GlueDone(rebuilt), std::string("Your File has been Glued\n\n") + rebuilt.note);
}

struct Survival {
    const char* name;
    Module1::SplitReport report;
    std::string said;
};

class SplitDoneTest : public testing::TestWithParam<Survival> {};

// One plain sentence of what the set survives, whatever the plan's shape.
TEST_P(SplitDoneTest, SaysWhatTheSetSurvivesInOneSentence)
{
    EXPECT_EQ(SplitDone(GetParam().report), "The file has know been Split\n\n" + GetParam().said);
}

Module1::SplitReport Survives(std::int64_t pieces, std::int32_t survives, std::int32_t groups)
{
    Module1::SplitReport report;
    report.note = "The set survives ...";
    report.pieces = pieces;
    report.survives = survives;
    report.groups = groups;
    return report;
}

Module1::SplitReport Settled()
{
    Module1::SplitReport report = Survives(796, 24, 1);
    report.settled = {"An interrupted split of \"a.bin\" was finished: the set is the new one"};
    return report;
}

Module1::SplitReport WithoutChecksums()
{
    Module1::SplitReport report;
    report.note = report.noChecksumReason = "The set was written without its checksum file: its name is too long";
    return report;
}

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
        Survival{"NoRecoveryData", Module1::SplitReport{},
                 "It has no recovery data: if one of its pieces is lost or damaged, the file cannot be glued."}),
    [](const testing::TestParamInfo<Survival>& info) { return info.param.name; });

struct Sized {
    const char* name;
    std::uint64_t size;
    bool tooLarge;
    std::string sizeWords;
    std::string pieceSize;
    std::string pieceSizeWords;
};

class TooLargeTest : public testing::TestWithParam<Sized> {};

TEST_P(TooLargeTest, NamesTheLimitAndWhatWorks)
{
    const auto said = TooLargeToSplit("/images/disk image's.img", GetParam().size);
    ASSERT_EQ(said.has_value(), GetParam().tooLarge);
    if (!said) return;
    EXPECT_NE(said->find("\"disk image's.img\" is " + GetParam().sizeWords + "\u00A0GB"), std::string::npos) << *said;
    EXPECT_NE(said->find("up to 44.2\u00A0GB (32,767 pieces of 1,350,000 bytes each)"), std::string::npos) << *said;
    // The smallest piece size that fits, spelled out as a shell takes it.
    EXPECT_NE(said->find("pieces of " + GetParam().pieceSizeWords + " bytes"), std::string::npos) << *said;
    EXPECT_NE(
        said->find("\n    quorvel-cli split --piece-size=" + GetParam().pieceSize + " '/images/disk image'\\''s.img'"),
        std::string::npos)
        << *said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooLargeTest,
    testing::Values(Sized{"AtTheLimit", 1'350'000ull * 32767, false, "", "", ""},
                    Sized{"OneByteOver", 1'350'000ull * 32767 + 1, true, "44.2", "1350001", "1,350,001"},
                    Sized{"FiftyGigabytes", 50'000'000'000ull, true, "50.0", "1525926", "1,525,926"},
                    Sized{"TwoTerabytes", 2'000'000'000'000ull, true, "2,000.0", "61037019", "61,037,019"}),
    [](const testing::TestParamInfo<Sized>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::desktop
