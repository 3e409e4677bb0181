#include "recovery/checked_encoding.h"

#include "base/progress_meter.h"
#include "erasure/summed_encoding.h"
#include "formats/piece_format.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "recovery/recovery_files.h"
#include "set/piece_check.h"

#include <map>
#include <memory>
#include <mutex>

namespace quorvel {

bool EncodingWhileCheckingFits(const RecoveryPlan& plan, unsigned threads) { return EncodingBySumsFits(plan, threads); }

void EncodeWhileChecking(const FoundRecovery& recovery, const std::function<std::string(std::int64_t)>& pieceName,
                         const WriteRecoveryBlock& write, unsigned threads, ProgressMeter& meter)
{
    // Each piece is read on one thread from its start to its end: its check
    // begins with its first part and ends with its last.
    std::mutex lock;
    std::map<std::int64_t, std::unique_ptr<PieceReading>> reading;
    auto read = [&](std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
        PieceReading* check = nullptr;
        if (offset == 0) {
            meter.CheckStop();
            std::unique_ptr<PieceReading> opened;
            try {
                opened = std::make_unique<PieceReading>(recovery.Expected(piece, pieceName(piece)));
            } catch (const std::runtime_error&) {
                // Out of descriptors, say: the repair checks and rebuilds
                // the ordinary way instead.
                throw PieceNotSound{pieceName(piece)};
            }
            std::lock_guard guard(lock);
            check = (reading[piece] = std::move(opened)).get();
        } else {
            std::lock_guard guard(lock);
            check = reading.at(piece).get();
        }
        // Whatever is wrong with a piece, the ordinary check will name it;
        // here it only ends the encoding.
        try {
            check->ReadPart(offset, buffer, size);
        } catch (const std::runtime_error&) {
            throw PieceNotSound{pieceName(piece)};
        }
        if (!check->Verdict().Sound()) throw PieceNotSound{pieceName(piece)};
        if (offset + size < recovery.record.plan.PieceLength(piece)) return;
        if (!check->Finish().Sound()) throw PieceNotSound{pieceName(piece)};
        std::lock_guard guard(lock);
        reading.erase(piece);
    };
    EncodeBySums(recovery.record.plan, read, write, threads, meter);
}

}  // namespace quorvel
