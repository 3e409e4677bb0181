// What the progress dialog is told, over every operation the windows run:
// within each phase, the count only goes forward and never past its total,
// so a bar and a rate made from it can be trusted.

#include "file_bytes.h"
#include "operations.h"
#include "progress_words.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::desktop {
namespace {

using support::Pattern;
using support::TempDir;
using support::WriteBytes;

struct Reported {
    Phase phase;
    std::uint64_t done, total;
};

std::string Describe(const std::vector<Reported>& reports)
{
    std::ostringstream out;
    for (const auto& r : reports) out << PhaseName(Task::Glue, r.phase) << " " << r.done << "/" << r.total << "; ";
    return out.str();
}

// Breaks of the rule, one line each: a count that went back within its
// phase, or past the phase's total.
std::vector<std::string> Breaks(const std::vector<Reported>& reports)
{
    std::vector<std::string> breaks;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const Reported& r = reports[i];
        if (r.total != 0 && r.done > r.total) breaks.push_back("report " + std::to_string(i) + " is past its total");
        if (i == 0) continue;
        const Reported& before = reports[i - 1];
        const bool samePhase = before.phase == r.phase && before.total == r.total;
        if (samePhase && r.done < before.done) breaks.push_back("report " + std::to_string(i) + " went back");
    }
    return breaks;
}

struct Run {
    const char* name;
    // Runs the operation on the set in `dir` (x.bin split already, unless
    // the run splits), reporting to `progress`; true when it did its work.
    std::function<bool(const TempDir& dir, const Progress& progress)> run;
    bool prepared;
};

void PrintTo(const Run& c, std::ostream* os) { *os << c.name; }

// 3 pieces and a bit, so every operation has several pieces to count.
constexpr std::size_t kFileSize = 3 * Module1::kPieceSize + 12345;

bool Split(const TempDir& dir, const Progress& progress)
{
    std::string failure;
    return Module1::SplitFile(dir / "x.bin", Module1::kFirstNumber, failure, Module1::kPieceSize, progress);
}

class ProgressRuleTest : public testing::TestWithParam<Run> {};

TEST_P(ProgressRuleTest, EachPhaseCountsForwardWithinItsTotal)
{
    TempDir dir;
    WriteBytes(dir / "x.bin", Pattern(kFileSize));
    if (GetParam().prepared) {
        ASSERT_TRUE(Split(dir, {}));
    }
    std::vector<Reported> reports;
    const Progress progress = [&](std::uint64_t done, std::uint64_t total, Phase phase) {
        reports.push_back({phase, done, total});
        return true;
    };
    EXPECT_TRUE(GetParam().run(dir, progress));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Breaks(reports), std::vector<std::string>{}) << Describe(reports);
    // The bar drawn from them never runs back.
    ProgressBar bar;
    int last = 0;
    for (const auto& r : reports) {
        const int value = bar.Move(r.phase, r.done, r.total);
        EXPECT_GE(value, last) << Describe(reports);
        EXPECT_LE(value, 100);
        last = value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ProgressRuleTest,
    testing::Values(Run{"Split", [](const TempDir& dir, const Progress& progress) { return Split(dir, progress); },
                        false},
                    Run{"Glue",
                        [](const TempDir& dir, const Progress& progress) {
                            std::string failure;
                            return Module1::GlueFile(dir / "x.bin.tem", dir / "copy.bin", failure, progress);
                        },
                        true},
                    Run{"GlueRebuildingALostPiece",
                        [](const TempDir& dir, const Progress& progress) {
                            std::filesystem::remove(dir / "x.bin.001");
                            std::string failure;
                            Module1::GlueReport report;
                            return Module1::GlueFile(dir / "x.bin.tem", dir / "copy.bin", failure, progress, {},
                                                     report) &&
                                   report.rebuilt == std::vector<std::string>{dir / "x.bin.001"};
                        },
                        true},
                    Run{"Verify",
                        [](const TempDir& dir, const Progress& progress) {
                            std::string failure;
                            Module1::VerifyReport report;
                            return Module1::VerifySet(dir / "x.bin.tem", report, failure, progress);
                        },
                        true},
                    Run{"Repair",
                        [](const TempDir& dir, const Progress& progress) {
                            std::filesystem::remove(dir / "x.bin.002");
                            std::string failure;
                            Module1::RepairReport report;
                            return Module1::RepairSet(dir / "x.bin.tem", report, failure, progress);
                        },
                        true}),
    [](const testing::TestParamInfo<Run>& info) { return info.param.name; });

// A split stopped while it writes removes what it wrote, counting up.
TEST(ProgressRule, AStoppedSplitCountsItsRemovalForward)
{
    TempDir dir;
    WriteBytes(dir / "x.bin", Pattern(kFileSize));
    std::vector<Reported> reports;
    bool stopped = false;
    const Progress progress = [&](std::uint64_t done, std::uint64_t total, Phase phase) {
        reports.push_back({phase, done, total});
        if (phase == Phase::Copying && done > 0) stopped = true;
        return !stopped;
    };
    EXPECT_FALSE(Split(dir, progress));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Breaks(reports), std::vector<std::string>{}) << Describe(reports);
}

}  // namespace
}  // namespace quorvel::desktop
