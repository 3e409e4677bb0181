#pragma once
// Recovery blocks computed by adding the data rows into sums of the
// recovery rows (ISA-L's ec_encode_data_update), a group at a time: each
// thread takes a few pieces of the group and reads them side by side, a
// 128 KiB part of each in turn, so that the sums of that part stay in the
// processor's cache while all of them are added into it. Each piece is read
// in order from its start to its end, on one thread, in long reads; column
// windows read every piece in short parts instead.

#include "erasure/column_coding.h"

namespace quorvel {

// Whether every recovery row of a group, summed on `threads` threads, fits
// the memory set aside for it.
bool EncodingBySumsFits(const RecoveryPlan& plan, unsigned threads);

// Hands every recovery block of every group to `write`, whole, once all of
// its group has been read. `read` sees each piece's data in order, from its
// start to its end, all on one thread; the meter advances by the bytes read.
void EncodeBySums(const RecoveryPlan& plan, const ReadPieceData& read, const WriteRecoveryBlock& write,
                  unsigned threads, ProgressMeter& meter);

}  // namespace quorvel
