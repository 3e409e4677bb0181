/*
 * Computes the recovery blocks one group at a time: worker threads read the group's pieces and add
 * them, times their coefficients, into sums of their own, and the totals are then written out
 * whole. One set of sums serves all groups in turn, and a group's blocks are written before the
 * next group is read.
 */
#include "erasure/summed_encoding.h"

#include "base/progress_meter.h"
#include "erasure/reed_solomon.h"
#include "erasure/thread_sums.h"

#include <algorithm>
#include <map>
#include <memory>

namespace quorvel {

namespace {

// The recovery rows' sums of all threads, and their total.
constexpr std::size_t kSumsMemory = 32u << 20;

}  // namespace

bool EncodingBySumsFits(const RecoveryPlan& plan, unsigned threads)
{
    return ThreadSums::Fit(plan, static_cast<std::size_t>(plan.perGroup), threads, kSumsMemory);
}

void EncodeBySums(const RecoveryPlan& plan, const ReadPieceData& read, const WriteRecoveryBlock& write,
                  unsigned threads, ProgressMeter& meter)
{
    const unsigned workers = std::max(threads, 1u);
    const auto rows = static_cast<std::size_t>(plan.perGroup);
    ThreadSums sums(plan, rows, workers);
    // Groups differ by at most one data row, so two codes at most are built: 10 pieces in 4 groups
    // give 3, 3, 2 and 2 rows.
    std::map<int, std::unique_ptr<GroupCode>> codes;
    for (std::int32_t group = 0; group < plan.groups; ++group) {
        // The sums start as zeros; without this, later groups would still contain the one before.
        if (group > 0) sums.Clear();
        const int k = plan.DataRows(group);
        auto& code = codes[k];
        if (!code) code = std::make_unique<GroupCode>(k, plan.perGroup);
        sums.AddRows(
            k, [&](std::int64_t row) { return plan.PieceLength(plan.PieceAt(group, static_cast<std::int32_t>(row))); },
            [&](std::int64_t row, std::uint64_t offset, unsigned char* part, std::size_t size) {
                read(plan.PieceAt(group, static_cast<std::int32_t>(row)), offset, part, size);
            },
            [&](std::int64_t row, std::size_t size, const unsigned char* part, unsigned char* const* into) {
                code->AddDataRow(static_cast<int>(row), size, part, into);
            },
            meter);
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            write(group, index, 0, sums.Total(static_cast<std::size_t>(index)), plan.blockSize);
    }
}

}  // namespace quorvel
