#pragma once
// How much recovery data a set gets and how it is arranged. A Reed-Solomon
// code word over GF(2^8) holds at most 255 blocks, so the pieces are dealt
// into groups by interleaving: piece i belongs to group i mod G. Each group
// has its own `perGroup` recovery blocks, each the size of a piece's data
// (the short last piece counts as padded with zeros). A group survives the
// loss of any `perGroup` of its blocks, pieces and recovery blocks alike.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

inline constexpr int kLargestCodeWord = 255;

struct RecoveryPlan {
    std::int64_t pieces = 0;      // M
    std::uint32_t blockSize = 0;  // data bytes of every piece but the last
    std::uint64_t dataBytes = 0;  // the split file's length
    std::int32_t perGroup = 0;    // m
    std::int32_t groups = 0;      // G, at least ceil(M / (255 - m)) and at most M

    std::int32_t GroupOf(std::int64_t piece) const { return static_cast<std::int32_t>(piece % groups); }
    std::int64_t PieceAt(std::int32_t group, std::int32_t row) const
    {
        return group + static_cast<std::int64_t>(row) * groups;
    }
    // The pieces in `group`: ceil((M - group) / G).
    std::int32_t DataRows(std::int32_t group) const
    {
        return static_cast<std::int32_t>((pieces - group + groups - 1) / groups);
    }
    std::int64_t Blocks() const { return std::int64_t{perGroup} * groups; }
    // The data bytes of `piece`: the block size, or what is left for the last.
    std::uint32_t PieceLength(std::int64_t piece) const;
};

// The plan for `pieces` pieces holding `dataBytes` bytes in blocks of
// `blockSize`, with `perGroup` recovery blocks in each group (1 to 254), in
// `groups` groups: by default the fewest whose code words fit in 255
// blocks. Throws a Refusal for a plan that cannot be.
RecoveryPlan MakeRecoveryPlan(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes,
                              std::int32_t perGroup, std::optional<std::int32_t> groups = std::nullopt);

// The plan with the fewest groups (so the most blocks each group survives
// losing) whose recovery blocks make at least `percent` of the data, and
// no more than that rounded up to whole blocks in every group; never less
// than one block per group. Nothing for 0 %.
std::optional<RecoveryPlan> PlanRecovery(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes,
                                         double percent);

// The same for `wanted` recovery blocks (a percentage of the data, in
// blocks): the plan depends on the percentage through this alone.
RecoveryPlan PlanForBlocks(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes, double wanted);

inline constexpr double kDefaultRecoveryPercent = 3.0;
inline constexpr double kMostRecoveryPercent = 1000.0;

// What the plan guarantees, in words: "any 6 lost or damaged pieces or
// recovery blocks in each of 4 groups of 199 pieces, or 24 consecutive
// pieces; 3.0 % extra" ("or all N pieces" when a run as long as the set is
// covered). Nothing beyond the guarantee is claimed.
std::string DescribeSurvival(const RecoveryPlan& plan);

// The recovery data's size as a percentage of the data, one decimal: "3.0".
std::string ExtraPercent(const RecoveryPlan& plan);

}  // namespace quorvel
