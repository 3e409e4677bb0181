#pragma once
// The glue's second destination: a stream (standard output, a pipe), which
// takes the data in order and cannot take anything back. A file is built
// beside its final name and renamed into place only when right; a stream
// has no such second chance, so each piece is checked again as it is read
// and its data is held until the check is done.

#include "file_system.h"
#include "piece_set.h"
#include "progress_meter.h"
#include "set_checksums.h"

namespace quorvel {

// Pieces up to this many data bytes are read whole and checked before any
// of their bytes are written; a larger one is checked as it is written, so
// a piece changed after the set was verified still fails the run, but part
// of it may have gone out.
inline constexpr std::uint64_t kHeldPieceLimit = 8u << 20;

// Writes the data of every piece of `set`, in order, to `out`. Each piece's
// header must still give the length the set was checked with and, with
// `sums`, its digest must still match: a piece that vanished, shrank or
// changed since the set was verified fails the call. Pieces are read and
// hashed ahead on worker threads while this thread writes.
void StreamPieces(PieceSet& set, const SetChecksums* sums, const File& out, ProgressMeter& meter);

}  // namespace quorvel
