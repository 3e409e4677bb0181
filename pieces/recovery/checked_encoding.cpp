#include "recovery/checked_encoding.h"

#include "errors.h"
#include "file_system.h"
#include "piece_format.h"
#include "progress_meter.h"
#include "recovery/recovery_files.h"
#include "recovery/reed_solomon.h"
#include "recovery/thread_sums.h"
#include "sha256.h"
#include "work_sharing.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

// The recovery rows' sums of all threads, and their total.
constexpr std::size_t kSumsMemory = 32u << 20;
// Read, hashed and added while in the cache.
constexpr std::size_t kPart = 128u << 10;
// Pieces a thread reads side by side, a part of each in turn, so that the
// sums of a part stay in the cache while all of them are added into it.
constexpr std::int64_t kPiecesAtOnce = 8;

// One piece being read whole, in parts, and hashed against its checksum.
// Whatever is wrong with it, the ordinary check will name it; here it only
// ends the encoding.
class PieceCheck {
public:
    PieceCheck(const FoundRecovery& recovery, std::int64_t k, std::string name)
        : recovery_(recovery), k_(k), name_(std::move(name)), length_(recovery.record.plan.PieceLength(k))
    {
        Guarded([&] {
            file_ = File::OpenForReading(name_);
            if (static_cast<std::uint64_t>(file_.OpenedStatus().st_size) != length_ + kPieceOverhead)
                throw PieceNotSound{name_};
            unsigned char header[kPieceHeaderSize];
            file_.ReadExactly(0, header, sizeof header);
            hasher_.Update(header, sizeof header);
        });
    }

    std::uint32_t Length() const { return length_; }

    void ReadPart(std::uint64_t offset, unsigned char* part, std::size_t size)
    {
        Guarded([&] {
            file_.ReadExactly(kPieceHeaderSize + offset, part, size);
            hasher_.Update(part, size);
        });
    }

    void Finish()
    {
        Guarded([&] {
            unsigned char trailer[kPieceTrailerSize];
            file_.ReadExactly(kPieceHeaderSize + length_, trailer, sizeof trailer);
            hasher_.Update(trailer, sizeof trailer);
        });
        if (hasher_.Final() != recovery_.record.pieceDigests[static_cast<std::size_t>(k_)]) throw PieceNotSound{name_};
    }

private:
    template <typename Step>
    void Guarded(const Step& step)
    {
        try {
            step();
        } catch (const Stopped&) {
            throw;
        } catch (const std::runtime_error&) {
            throw PieceNotSound{name_};
        }
    }

    const FoundRecovery& recovery_;
    std::int64_t k_;
    std::string name_;
    std::uint32_t length_;
    File file_;
    Sha256 hasher_;
};

}  // namespace

bool EncodingWhileCheckingFits(const RecoveryPlan& plan, unsigned threads)
{
    return ThreadSums::Fit(plan, static_cast<std::size_t>(plan.perGroup), threads, kSumsMemory);
}

void EncodeWhileChecking(const FoundRecovery& recovery, const std::function<std::string(std::int64_t)>& pieceName,
                         const WriteRecoveryBlock& write, unsigned threads, ProgressMeter& meter)
{
    const RecoveryPlan& plan = recovery.record.plan;
    const unsigned workers = std::max(threads, 1u);
    const auto rows = static_cast<std::size_t>(plan.perGroup);
    ThreadSums sums(plan, rows, workers);
    std::map<int, std::unique_ptr<GroupCode>> codes;
    std::vector<std::unique_ptr<unsigned char[]>> parts(workers);
    for (std::int32_t group = 0; group < plan.groups; ++group) {
        if (group > 0) sums.Clear();
        const int k = plan.DataRows(group);
        auto& code = codes[k];
        if (!code) code = std::make_unique<GroupCode>(k, plan.perGroup);
        const std::int64_t batches = (k + kPiecesAtOnce - 1) / kPiecesAtOnce;
        ShareWork(batches, workers, [&](std::int64_t batch, unsigned worker) {
            auto& part = parts[worker];
            if (!part) part.reset(new unsigned char[kPart]);
            std::vector<unsigned char*> into(rows);
            const std::int64_t first = batch * kPiecesAtOnce;
            const std::int64_t last = std::min<std::int64_t>(k, first + kPiecesAtOnce);
            std::vector<std::unique_ptr<PieceCheck>> pieces;
            for (std::int64_t row = first; row < last; ++row) {
                meter.CheckStop();
                const std::int64_t piece = plan.PieceAt(group, static_cast<std::int32_t>(row));
                pieces.push_back(std::make_unique<PieceCheck>(recovery, piece, pieceName(piece)));
            }
            for (std::uint64_t offset = 0; offset < plan.blockSize; offset += kPart) {
                for (std::size_t i = 0; i < rows; ++i) into[i] = sums.Of(worker, i) + offset;
                for (std::int64_t row = first; row < last; ++row) {
                    PieceCheck& piece = *pieces[static_cast<std::size_t>(row - first)];
                    if (offset >= piece.Length()) continue;  // a short last piece: zeros
                    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPart, piece.Length() - offset));
                    piece.ReadPart(offset, part.get(), size);
                    code->AddDataRow(static_cast<int>(row), size, part.get(), into.data());
                    meter.Advance(size);
                }
            }
            for (auto& piece : pieces) piece->Finish();
        });
        for (std::int32_t index = 0; index < plan.perGroup; ++index)
            write(group, index, 0, sums.Total(static_cast<std::size_t>(index)), plan.blockSize);
    }
}

}  // namespace quorvel
