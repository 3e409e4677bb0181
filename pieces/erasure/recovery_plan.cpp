/*
 * Turns a recovery percentage into a layout of groups and recovery blocks, and puts a finished
 * plan into words. PlanRecovery converts the percentage to a number of blocks, PlanForBlocks looks
 * for the smallest group count that holds them, and MakeRecoveryPlan checks the numbers and builds
 * the plan, so all three apply the same checks. Numbers that cannot work end in a Refusal.
 */
#include "erasure/recovery_plan.h"

#include "os/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

// Rounds pieces / (255 - perGroup) up: 796 pieces with 6 blocks per group leave room for 249
// pieces in each, so 1044 / 249 gives 4 groups. `perGroup` must be below 255 to keep the divisor
// positive.
std::int32_t GroupsFor(std::int64_t pieces, std::int32_t perGroup)
{
    const std::int64_t room = kLargestCodeWord - perGroup;
    return static_cast<std::int32_t>((pieces + room - 1) / room);
}

// "2nd", "3rd", "4th", "11th", "21st"
std::string Ordinal(std::int64_t n)
{
    const char* suffix = "th";
    // The last two digits decide first: 112 ends in 2 but stays "112th".
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

}  // namespace

std::uint32_t RecoveryPlan::PieceLength(std::int64_t piece) const
{
    // `piece` must be below `pieces`, as the subtraction below is unsigned. With 250 bytes in
    // blocks of 100, piece 2 starts at 200 and has 50 left.
    const std::uint64_t offset = static_cast<std::uint64_t>(piece) * blockSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize, dataBytes - offset));
}

RecoveryPlan MakeRecoveryPlan(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes,
                              std::int32_t perGroup, std::optional<std::int32_t> groups)
{
    if (pieces < 1 || blockSize < 1 || perGroup < 1 || perGroup >= kLargestCodeWord)
        throw Refusal("Recovery data cannot be planned for " + std::to_string(pieces) + " pieces with " +
                      std::to_string(perGroup) + " blocks per group");
    const std::uint64_t most = static_cast<std::uint64_t>(pieces) * blockSize;
    // The last piece must hold at least one byte: 3 pieces of 100 take 201 to 300 bytes.
    if (dataBytes > most || dataBytes <= most - blockSize)
        throw Refusal("Recovery data cannot be planned: " + std::to_string(dataBytes) + " bytes do not make " +
                      std::to_string(pieces) + " pieces of " + std::to_string(blockSize) + " bytes");
    const std::int32_t fewest = GroupsFor(pieces, perGroup);
    const std::int32_t chosen = groups.value_or(fewest);
    // With more groups than pieces, some group would have no piece at all.
    if (chosen < fewest || chosen > pieces)
        throw Refusal("Recovery data cannot be planned: " + Plural(pieces, "piece", "pieces") + " with " +
                      std::to_string(perGroup) + " recovery blocks per group make from " + std::to_string(fewest) +
                      " to " + std::to_string(pieces) + " groups, not " + std::to_string(chosen));
    return RecoveryPlan{pieces, blockSize, dataBytes, perGroup, chosen};
}

std::optional<RecoveryPlan> PlanRecovery(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes,
                                         double percent)
{
    // Written as a negation so that NaN gives no plan either.
    if (!(percent > 0)) return std::nullopt;
    // In blocks, the short last piece counting for the bytes it holds.
    const double wanted = static_cast<double>(dataBytes) * std::min(percent, kMostRecoveryPercent) / 100.0 /
                          static_cast<double>(std::max<std::uint32_t>(blockSize, 1));
    return PlanForBlocks(pieces, blockSize, dataBytes, wanted);
}

RecoveryPlan PlanForBlocks(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes, double wanted)
{
    // More groups make room for more blocks in all (each holds fewer
    // pieces) but survive fewer losses each: the first that holds enough.
    // With a group for every piece, 254 blocks each are far more than the
    // most a split asks for.
    for (std::int64_t groups = GroupsFor(pieces, 1);; ++groups) {
        // The 1e-9 keeps a rounding error just above a whole number from costing another block per
        // group. For 1000 pieces and 100 wanted blocks, 4 groups need 25 each, which takes 5
        // groups; 5 groups need 20 each and fit.
        const double each = std::max(1.0, std::ceil(wanted / static_cast<double>(groups) - 1e-9));
        const bool fits = each < kLargestCodeWord && GroupsFor(pieces, static_cast<std::int32_t>(each)) <= groups;
        if (fits || groups >= pieces)
            return MakeRecoveryPlan(pieces, blockSize, dataBytes,
                                    static_cast<std::int32_t>(std::min<double>(each, kLargestCodeWord - 1)),
                                    static_cast<std::int32_t>(groups));
    }
}

std::string ExtraPercent(const RecoveryPlan& plan)
{
    // Recovery blocks count at full size, so one block of 100 for 250 bytes is 40.0 %, even if the
    // last piece is short.
    const double extra = 100.0 * static_cast<double>(plan.Blocks()) * plan.blockSize /
                         static_cast<double>(std::max<std::uint64_t>(plan.dataBytes, 1));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", extra);
    return text;
}

std::string DescribeSurvival(const RecoveryPlan& plan)
{
    std::string words = "any " + Plural(plan.perGroup, "lost or damaged piece or recovery block",
                                        "lost or damaged pieces or recovery blocks");
    if (plan.groups > 1) {
        // Dealing in turn gives group 0 the most pieces and the last group the fewest: 10 pieces
        // in 4 groups make 3, 3, 2 and 2.
        const std::int32_t most = plan.DataRows(0);
        const std::int32_t least = plan.DataRows(plan.groups - 1);
        words += " in each of " + std::to_string(plan.groups) + " groups of " +
                 (least == most ? std::to_string(most) : std::to_string(least) + " or " + std::to_string(most)) +
                 " pieces (every " + Ordinal(plan.groups) + " piece), or ";
        // A run of L pieces takes at most ceil(L / G) from each group.
        words += plan.Blocks() >= plan.pieces ? "all " + std::to_string(plan.pieces) + " pieces"
                                              : Plural(plan.Blocks(), "consecutive piece", "consecutive pieces");
    }
    return words + "; " + ExtraPercent(plan) + " % extra";
}

}  // namespace quorvel
