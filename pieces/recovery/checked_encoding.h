#pragma once
// Recovery blocks computed while the pieces are checked, for a repair that
// has only recovery files to write again: each piece is read once, whole,
// hashed against its checksum and added into sums of its group's recovery
// rows while each part is still in the cache. Checking first and encoding
// afterwards would read every piece twice.

#include "erasure/column_coding.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

struct FoundRecovery;

// Thrown at the first piece that is missing, unreadable, of the wrong
// length or not matching its checksum: the pieces must be checked and
// repaired first. Nothing of the group it is in was handed on.
struct PieceNotSound {
    std::string name;
};

// Whether every recovery row of a group, summed on `threads` threads, fits
// the memory set aside for it.
bool EncodingWhileCheckingFits(const RecoveryPlan& plan, unsigned threads);

// Checks every piece against its checksum and hands every recovery block to
// `write`, whole, once all the pieces of its group matched. The meter
// advances by the data bytes read.
void EncodeWhileChecking(const FoundRecovery& recovery, const std::function<std::string(std::int64_t)>& pieceName,
                         const WriteRecoveryBlock& write, unsigned threads, ProgressMeter& meter);

}  // namespace quorvel
