#include "recovery/summed_rebuild.h"

#include "progress_meter.h"
#include "recovery/reed_solomon.h"
#include "work_sharing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace quorvel {

namespace {

// The sums of all threads together, and the row they are added into.
constexpr std::size_t kSumsMemory = 16u << 20;
// Long enough that a row is read in few calls, short enough that a part
// and its place in the sums stay in the cache between read and added.
constexpr std::size_t kPart = 128u << 10;
// ISA-L's exclusive or works on 32-byte aligned rows of whole 32 bytes.
constexpr std::size_t kAlign = 64;

std::size_t RowBytes(const RecoveryPlan& plan) { return (plan.blockSize + kAlign - 1) / kAlign * kAlign; }

struct FreeAligned {
    void operator()(unsigned char* p) const { std::free(p); }
};
using AlignedRows = std::unique_ptr<unsigned char[], FreeAligned>;

// `count` rows of zeros, each aligned.
AlignedRows ZeroRows(std::size_t count, std::size_t rowBytes)
{
    auto* bytes = static_cast<unsigned char*>(std::aligned_alloc(kAlign, count * rowBytes));
    if (!bytes) throw std::bad_alloc();
    std::memset(bytes, 0, count * rowBytes);
    return AlignedRows(bytes);
}

}  // namespace

bool SumsFit(const RecoveryPlan& plan, std::size_t lost, unsigned threads)
{
    // One set of sums per thread and one for their total, plus a part each.
    const std::size_t sets = std::max(threads, 1u) + 1;
    return lost > 0 && lost * RowBytes(plan) <= kSumsMemory / sets - kPart;
}

void RebuildGroupBySums(const RecoveryPlan& plan, std::int32_t group, const std::vector<int>& used,
                        const std::vector<int>& lost, const std::vector<unsigned char>& tables, int k,
                        const ReadPieceData& read, const ReadRecoveryBlock& readBlock, const RebuiltPieceData& rebuilt,
                        unsigned threads, ProgressMeter& meter)
{
    const unsigned workers = std::max(threads, 1u);
    const std::size_t rowBytes = RowBytes(plan);
    const auto lostCount = static_cast<int>(lost.size());
    const AlignedRows sums = ZeroRows((workers + 1) * lost.size(), rowBytes);
    auto sumRow = [&](unsigned set, std::size_t i) { return sums.get() + (set * lost.size() + i) * rowBytes; };
    std::vector<std::unique_ptr<unsigned char[]>> parts(workers);

    ShareWork(static_cast<std::int64_t>(used.size()), workers, [&](std::int64_t job, unsigned worker) {
        const auto source = static_cast<std::size_t>(job);
        const int row = used[source];
        const bool isPiece = row < k;
        const std::int64_t piece = isPiece ? plan.PieceAt(group, row) : 0;
        // A short last piece adds nothing past its end: its row is zeros
        // there.
        const std::uint64_t length = isPiece ? plan.PieceLength(piece) : plan.blockSize;
        auto& part = parts[worker];
        if (!part) part.reset(new unsigned char[kPart]);
        std::vector<unsigned char*> into(lost.size());
        for (std::uint64_t offset = 0; offset < length; offset += kPart) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPart, length - offset));
            if (isPiece)
                read(piece, offset, part.get(), size);
            else
                readBlock(group, row - k, offset, part.get(), size);
            for (std::size_t i = 0; i < lost.size(); ++i) into[i] = sumRow(worker, i) + offset;
            GroupCode::AddRow(tables, k, lostCount, static_cast<int>(source), size, part.get(), into.data());
            meter.Advance(size);
        }
    });

    std::vector<unsigned char*> threadSums(workers);
    for (std::size_t i = 0; i < lost.size(); ++i) {
        for (unsigned w = 0; w < workers; ++w) threadSums[w] = sumRow(w, i);
        unsigned char* total = sumRow(workers, i);
        GroupCode::AddParts(threadSums.data(), static_cast<int>(workers), rowBytes, total);
        const std::int64_t piece = plan.PieceAt(group, lost[i]);
        const std::uint32_t pieceLength = plan.PieceLength(piece);
        for (std::uint64_t offset = 0; offset < pieceLength; offset += kPart)
            rebuilt(piece, offset, total + offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(kPart, pieceLength - offset)));
    }
}

}  // namespace quorvel
