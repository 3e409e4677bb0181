#include "recovery/summed_rebuild.h"

#include "progress_meter.h"
#include "recovery/reed_solomon.h"
#include "recovery/thread_sums.h"
#include "work_sharing.h"

#include <algorithm>
#include <memory>

namespace quorvel {

namespace {

// The sums of all threads, and their total.
constexpr std::size_t kSumsMemory = 16u << 20;
// Long enough that a row is read in few calls, short enough that a part
// and its place in the sums stay in the cache between read and added.
constexpr std::size_t kPart = 128u << 10;
// Rows a thread reads side by side.
constexpr std::int64_t kRowsAtOnce = 8;

}  // namespace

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
    std::vector<std::unique_ptr<unsigned char[]>> parts(workers);

    // A few rows side by side, a part of each in turn, so that the sums of
    // that part stay in the cache while all of them are added into it.
    const auto rowsUsed = static_cast<std::int64_t>(used.size());
    const std::int64_t batches = (rowsUsed + kRowsAtOnce - 1) / kRowsAtOnce;
    ShareWork(batches, workers, [&](std::int64_t batch, unsigned worker) {
        auto& part = parts[worker];
        if (!part) part.reset(new unsigned char[kPart]);
        std::vector<unsigned char*> into(lost.size());
        const std::int64_t first = batch * kRowsAtOnce;
        const std::int64_t last = std::min(rowsUsed, first + kRowsAtOnce);
        for (std::uint64_t offset = 0; offset < plan.blockSize; offset += kPart) {
            for (std::size_t i = 0; i < lost.size(); ++i) into[i] = sums.Of(worker, i) + offset;
            for (std::int64_t source = first; source < last; ++source) {
                const int row = used[static_cast<std::size_t>(source)];
                const bool isPiece = row < k;
                const std::int64_t piece = isPiece ? plan.PieceAt(group, row) : 0;
                // A short last piece adds nothing past its end: its row is
                // zeros there.
                const std::uint64_t length = isPiece ? plan.PieceLength(piece) : plan.blockSize;
                if (offset >= length) continue;
                const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPart, length - offset));
                if (isPiece)
                    read(piece, offset, part.get(), size);
                else
                    readBlock(group, row - k, offset, part.get(), size);
                GroupCode::AddRow(tables, k, lostCount, static_cast<int>(source), size, part.get(), into.data());
                meter.Advance(size);
            }
        }
    });

    for (std::size_t i = 0; i < lost.size(); ++i) {
        const unsigned char* total = sums.Total(i);
        const std::int64_t piece = plan.PieceAt(group, lost[i]);
        const std::uint32_t pieceLength = plan.PieceLength(piece);
        for (std::uint64_t offset = 0; offset < pieceLength; offset += kPart)
            rebuilt(piece, offset, total + offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(kPart, pieceLength - offset)));
    }
}

}  // namespace quorvel
