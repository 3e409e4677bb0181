/*
 * Computes recovery blocks group by group, reading each data piece once, in parts, and adding
 * every part to all recovery rows of its group. Each worker adds into sums of its own, so threads
 * never share a row; the calling thread writes the totals once the group's batches are done.
 * EncodeBySums does not check the memory bound itself: EncodingBySumsFits answers that beforehand.
 */
#include "recovery/summed_encoding.h"

#include "progress_meter.h"
#include "recovery/reed_solomon.h"
#include "recovery/thread_sums.h"
#include "work_sharing.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

// The recovery rows' sums of all threads, and their total.
constexpr std::size_t kSumsMemory = 32u << 20;
// Read and added while in the cache.
constexpr std::size_t kPart = 128u << 10;
// Pieces a thread reads side by side.
constexpr std::int64_t kPiecesAtOnce = 8;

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
    std::map<int, std::unique_ptr<GroupCode>> codes;
    std::vector<std::unique_ptr<unsigned char[]>> parts(workers);
    for (std::int32_t group = 0; group < plan.groups; ++group) {
        // The same sums serve all groups; left uncleared, they would carry the previous group's
        // data into this one's blocks.
        if (group > 0) sums.Clear();
        const int k = plan.DataRows(group);
        // Groups with equally many data rows share one code, built here before the workers use it.
        auto& code = codes[k];
        if (!code) code = std::make_unique<GroupCode>(k, plan.perGroup);
        // Rounded up: 20 rows make 3 batches, rows 0-7, 8-15 and 16-19.
        const std::int64_t batches = (k + kPiecesAtOnce - 1) / kPiecesAtOnce;
        ShareWork(batches, workers, [&](std::int64_t batch, unsigned worker) {
            auto& part = parts[worker];
            if (!part) part.reset(new unsigned char[kPart]);
            std::vector<unsigned char*> into(rows);
            const std::int64_t first = batch * kPiecesAtOnce;
            const std::int64_t last = std::min<std::int64_t>(k, first + kPiecesAtOnce);
            // Every row of the batch is added at one offset before the next, so that stretch of
            // the sums stays in the cache.
            for (std::uint64_t offset = 0; offset < plan.blockSize; offset += kPart) {
                for (std::size_t i = 0; i < rows; ++i) into[i] = sums.Of(worker, i) + offset;
                for (std::int64_t row = first; row < last; ++row) {
                    const std::int64_t piece = plan.PieceAt(group, static_cast<std::int32_t>(row));
                    const std::uint32_t length = plan.PieceLength(piece);
                    if (offset >= length) continue;  // a short last piece: zeros
                    // A piece of 300000 bytes is read as 131072, 131072 and 37856.
                    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPart, length - offset));
                    read(piece, offset, part.get(), size);
                    code->AddDataRow(static_cast<int>(row), size, part.get(), into.data());
                    meter.Advance(size);
                }
            }
        });
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            write(group, index, 0, sums.Total(static_cast<std::size_t>(index)), plan.blockSize);
    }
}

}  // namespace quorvel
