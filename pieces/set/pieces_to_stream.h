#pragma once
// The glue's second destination: a stream (standard output, a pipe), which
// takes the data in order and cannot take anything back. A file is built
// beside its final name and renamed into place only when right; a stream
// has no such second chance, so the set is verified first and each piece
// is checked again as it is read, its data held until the check is done.

#include "base/progress_meter.h"
#include "os/file_system.h"
#include "set/piece_set.h"

#include <cstdint>
#include <vector>

namespace quorvel {

// Pieces up to this many data bytes are read whole and checked before any
// of their bytes are written; a larger one is checked as it is written, so
// a piece changed after the set was verified still fails the run, but part
// of it may have gone out.
inline constexpr std::uint64_t kHeldPieceLimit = 8u << 20;

// Pieces whose data does not come from their files: lost or damaged ones,
// rebuilt from the set's recovery data. The stream hands each over to
// `Write` when it reaches it.
class RebuiltPieces {
public:
    virtual ~RebuiltPieces() = default;
    virtual bool Lost(std::size_t k) const = 0;
    // Writes the data of lost piece `k` to `out`, advancing `meter` by it.
    virtual void Write(std::size_t k, const File& out, ProgressMeter& meter) = 0;
};

// Writes the data of every piece of `set`, in order, to `out`. Each piece's
// header must still give the length the set was checked with and, with
// `verified` (each piece's FileFingerprint when it was hashed), the piece
// must be the file that was verified, not written to since, when its data
// has been read: a piece that vanished, shrank or changed fails the call
// before any of its bytes are written. Pieces are read ahead on worker
// threads while this thread writes. With `rebuilt`, its lost pieces are
// not read: their data comes from it, in their places.
void WritePiecesToStream(PieceSet& set, const std::vector<std::uint64_t>* verified, const File& out,
                         ProgressMeter& meter, RebuiltPieces* rebuilt = nullptr);

}  // namespace quorvel
