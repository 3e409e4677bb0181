#include "recovery/checked_encoding.h"

#include "base/progress_meter.h"
#include "base/sha256.h"
#include "erasure/summed_encoding.h"
#include "formats/piece_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "recovery/recovery_files.h"

#include <map>
#include <memory>
#include <mutex>

namespace quorvel {

namespace {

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
            if (file_.OpenedStatus().size != length_ + kPieceOverhead) throw PieceNotSound{name_};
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

bool EncodingWhileCheckingFits(const RecoveryPlan& plan, unsigned threads) { return EncodingBySumsFits(plan, threads); }

void EncodeWhileChecking(const FoundRecovery& recovery, const std::function<std::string(std::int64_t)>& pieceName,
                         const WriteRecoveryBlock& write, unsigned threads, ProgressMeter& meter)
{
    // Each piece is read on one thread from its start to its end: its check
    // begins with its first part and ends with its last.
    std::mutex lock;
    std::map<std::int64_t, std::unique_ptr<PieceCheck>> reading;
    auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
        PieceCheck* check = nullptr;
        if (offset == 0) {
            meter.CheckStop();
            auto opened = std::make_unique<PieceCheck>(recovery, piece, pieceName(piece));
            std::lock_guard guard(lock);
            check = (reading[piece] = std::move(opened)).get();
        } else {
            std::lock_guard guard(lock);
            check = reading.at(piece).get();
        }
        check->ReadPart(offset, buffer, size);
        if (offset + size < check->Length()) return;
        check->Finish();
        std::lock_guard guard(lock);
        reading.erase(piece);
    };
    EncodeBySums(recovery.record.plan, read, write, threads, meter);
}

}  // namespace quorvel
