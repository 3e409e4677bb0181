/*
 * Rebuilds the lost pieces of one group by adding each used row, times its coefficients, into
 * per-thread sums. The caller supplies the tables, which must have been made for the same `used`
 * and `lost` in the same order. All used rows are added before the first total is taken, so
 * nothing reaches `rebuilt` until reading is over.
 */
#include "erasure/summed_rebuild.h"

#include "base/progress_meter.h"
#include "erasure/reed_solomon.h"
#include "erasure/thread_sums.h"

#include <algorithm>
#include <memory>

namespace quorvel {

namespace {

// The sums of all threads, and their total.
constexpr std::size_t kSumsMemory = 16u << 20;
// Rebuilt pieces are handed on in parts of this size.
constexpr std::size_t kPart = 128u << 10;

}  // namespace

// The memory is split into one set of sums per thread and one for the total: with 3 threads, 16
// MiB make four sets of 4 MiB, room for four lost rows of 1 MiB blocks. With nothing lost the
// answer is false.
bool SumsFit(const RecoveryPlan& plan, std::size_t lost, unsigned threads)
{
    return ThreadSums::Fit(plan, lost, threads, kSumsMemory);
}

void RebuildGroupBySums(const RecoveryPlan& plan, std::int32_t group, const std::vector<int>& used,
                        const std::vector<int>& lost, const std::vector<unsigned char>& tables, int k,
                        const ReadPieceData& read, const ReadRecoveryBlock& readBlock, const RebuiltPieceData& rebuilt,
                        unsigned threads, ProgressMeter& meter)
{
    const unsigned workers = std::max(threads, 1u);
    const auto lostCount = static_cast<int>(lost.size());
    const ThreadSums sums(plan, lost.size(), workers);
    sums.AddRows(
        static_cast<std::int64_t>(used.size()),
        [&](std::int64_t source) -> std::uint64_t {
            // A short last piece adds nothing past its end.
            const int row = used[static_cast<std::size_t>(source)];
            return row < k ? plan.PieceLength(plan.PieceAt(group, row)) : plan.blockSize;
        },
        [&](std::int64_t source, std::uint64_t offset, unsigned char* part, std::size_t size) {
            const int row = used[static_cast<std::size_t>(source)];
            if (row < k)
                read(plan.PieceAt(group, row), offset, part, size);
            else
                readBlock(group, row - k, offset, part, size);
        },
        [&](std::int64_t source, std::size_t size, const unsigned char* part, unsigned char* const* into) {
            // The coefficients are arranged by place in `used`, so `source` is passed here and not
            // the row number found there.
            GroupCode::AddRow(tables, k, lostCount, static_cast<int>(source), size, part, into);
        },
        meter);

    for (std::size_t i = 0; i < lost.size(); ++i) {
        const unsigned char* total = sums.Total(i);
        const std::int64_t piece = plan.PieceAt(group, lost[i]);
        // A total is as long as a padded block, so a rebuilt last piece is cut to its own length.
        // A piece of 300 KiB goes out as 128, 128 and 44 KiB.
        const std::uint32_t pieceLength = plan.PieceLength(piece);
        for (std::uint64_t offset = 0; offset < pieceLength; offset += kPart)
            rebuilt(piece, offset, total + offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(kPart, pieceLength - offset)));
    }
}

}  // namespace quorvel
