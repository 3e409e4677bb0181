// How progress is worded and drawn: each phase's text, its rate from its
// own start, and one bar that never runs two ways.

#include "progress_words.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace quorvel::desktop {
namespace {

// Written with "~" for the no-break space between a number and its unit.
std::string Spaced(std::string text)
{
    for (std::size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, "\u00A0");
    return text;
}

struct Worded {
    const char* name;
    Task task;
    Phase phase;
    std::uint64_t done, total;
    std::optional<double> perSecond;
    std::string text;
};

void PrintTo(const Worded& c, std::ostream* os) { *os << c.name; }

class PhaseTextTest : public testing::TestWithParam<Worded> {};

TEST_P(PhaseTextTest, SaysThePhaseAndItsCount)
{
    const Worded& c = GetParam();
    EXPECT_EQ(PhaseText(c.task, c.phase, c.done, c.total, c.perSecond), Spaced(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseTextTest,
    testing::Values(Worded{"UnderWay", Task::Split, Phase::Copying, 412'000'000, 1'000'000'000, 824e6,
                           "Writing the pieces: 412~MB of 1.0~GB, 824~MB/s, 1~s left"},
                    Worded{"RateNotYetKnown", Task::Split, Phase::Copying, 234'000'000, 2'147'483'648, std::nullopt,
                           "Writing the pieces: 234~MB of 2.1~GB"},
                    Worded{"MinutesLeft", Task::Split, Phase::Copying, 1'000'000'000, 31'000'000'000, 100e6,
                           "Writing the pieces: 1.0~GB of 31.0~GB, 100~MB/s, 5~min left"},
                    // A glue checks each piece against its checksum as it writes it.
                    Worded{"GlueChecksAsItWrites", Task::Glue, Phase::Copying, 412'000'000, 1'000'000'000, std::nullopt,
                           "Checking and writing: 412~MB of 1.0~GB"},
                    Worded{"RepairWrites", Task::Repair, Phase::Copying, 1'000'000, 2'000'000, std::nullopt,
                           "Writing: 1~MB of 2~MB"},
                    Worded{"ThousandsOfGigabytes", Task::Glue, Phase::Verifying, 0, 1'234'500'000'000, std::nullopt,
                           "Checking the pieces: 0~MB of 1,234.5~GB"},
                    Worded{"HeadersInPieces", Task::Glue, Phase::ReadingHeaders, 12, 40, std::nullopt,
                           "Opening the pieces: 12 of 40~pieces"},
                    Worded{"PastItsTotalHeldAtIt", Task::Glue, Phase::Verifying, 342'000'000, 300'000'000, std::nullopt,
                           "Checking the pieces: 300~MB of 300~MB"},
                    Worded{"NoCount", Task::Glue, Phase::Rebuilding, 0, 0, std::nullopt, "Rebuilding"},
                    // A split names its flush, as a glue does.
                    Worded{"SplitFlushing", Task::Split, Phase::Flushing, 1'200'000'000, 2'100'000'000, 600e6,
                           "Flushing to disk: 1.2~GB of 2.1~GB, 600~MB/s, 2~s left"},
                    Worded{"RemovingWithThousands", Task::Split, Phase::Removing, 312, 1468, std::nullopt,
                           "Removing what was written: 312 of 1,468~pieces"}),
    [](const testing::TestParamInfo<Worded>& info) { return info.param.name; });

// The run in the issue: 234 MB in the first 15 ms of the dialog said
// "15605 MB/s, 0 s left". A phase's rate counts from the phase's first
// report, and says nothing until it has run a while.
TEST(PhaseRate, CountsFromThePhasesOwnStartAndWaitsUntilItMeansSomething)
{
    PhaseRate rate;
    rate.Report(Phase::Copying, 234'000'000, 500);
    EXPECT_FALSE(rate.PerSecond());
    rate.Report(Phase::Copying, 334'000'000, 1500);
    EXPECT_FALSE(rate.PerSecond()) << "one second says too little";
    rate.Report(Phase::Copying, 534'000'000, 2500);
    ASSERT_TRUE(rate.PerSecond());
    EXPECT_DOUBLE_EQ(*rate.PerSecond(), 150e6);
    // A new phase starts its own count and its own clock.
    rate.Report(Phase::Flushing, 0, 2600);
    EXPECT_FALSE(rate.PerSecond());
    rate.Report(Phase::Flushing, 400'000'000, 4600);
    ASSERT_TRUE(rate.PerSecond());
    EXPECT_DOUBLE_EQ(*rate.PerSecond(), 200e6);
}

TEST(PhaseRate, SaysNothingOfAPhaseThatDoesNotMove)
{
    PhaseRate rate;
    rate.Report(Phase::Flushing, 0, 0);
    rate.Report(Phase::Flushing, 0, 2500);
    EXPECT_FALSE(rate.PerSecond());
}

TEST(PhaseRate, AStepBackIsANewStart)
{
    PhaseRate rate;
    rate.Report(Phase::Copying, 900, 0);
    rate.Report(Phase::Copying, 100, 3000);
    rate.Report(Phase::Copying, 300, 5000);
    ASSERT_TRUE(rate.PerSecond());
    EXPECT_DOUBLE_EQ(*rate.PerSecond(), 100);
}

using Report = std::tuple<Phase, std::uint64_t, std::uint64_t>;

std::vector<int> Bars(const std::vector<Report>& reports)
{
    ProgressBar bar;
    std::vector<int> values;
    for (const auto& [phase, done, total] : reports) values.push_back(bar.Move(phase, done, total));
    return values;
}

// A glue's phases move one bar from 0 to 100: no drop as the flush
// begins, nothing past 100.
TEST(ProgressBar, MovesForwardThroughEveryPhase)
{
    const std::vector<int> values = Bars({{Phase::ReadingHeaders, 0, 10},
                                          {Phase::ReadingHeaders, 10, 10},
                                          {Phase::Verifying, 150, 300},
                                          {Phase::Verifying, 342, 300},
                                          {Phase::Rebuilding, 0, 0},
                                          {Phase::Copying, 0, 1000},
                                          {Phase::Copying, 500, 1000},
                                          {Phase::Copying, 1000, 1000},
                                          {Phase::Flushing, 0, 1000},
                                          {Phase::Flushing, 1000, 1000}});
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 100);
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]) << "at report " << i;
}

// "Removing what was written: 64 of 838 pieces" counts up; so does the bar,
// from 0, where it counted down before.
TEST(ProgressBar, RemovingCountsTheWayItsTextDoes)
{
    const std::vector<int> values = Bars({{Phase::Copying, 500, 1000},
                                          {Phase::Removing, 0, 838},
                                          {Phase::Removing, 64, 838},
                                          {Phase::Removing, 419, 838},
                                          {Phase::Removing, 838, 838}});
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[3], 50);
    EXPECT_EQ(values[4], 100);
    for (std::size_t i = 2; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
}

}  // namespace
}  // namespace quorvel::desktop
