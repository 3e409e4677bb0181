#pragma once
// Rebuilding a group that lost only a few rows: each used row is read
// whole, from its start to its end on one thread, in long parts (a few rows
// side by side, a part of each in turn), and each part is added into sums
// of the lost rows that the thread keeps while the part is still in the
// processor's cache. The threads' sums are added together at the end.
// Reading by column windows instead reads every row in short parts and
// waits for all rows of a window before coding it.

#include "erasure/column_coding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// Whether the sums of `lost` rows kept by `threads` threads fit the memory
// set aside for them.
bool SumsFit(const RecoveryPlan& plan, std::size_t lost, unsigned threads);

// Rebuilds the data rows `lost` of `group` from the k rows `used` (data
// rows below k, recovery rows from k), with the tables made for them. Each
// used piece is read in order from its start; the rebuilt pieces go to
// `rebuilt` on the calling thread, in order.
void RebuildGroupBySums(const RecoveryPlan& plan, std::int32_t group, const std::vector<int>& used,
                        const std::vector<int>& lost, const std::vector<unsigned char>& tables, int k,
                        const ReadPieceData& read, const ReadRecoveryBlock& readBlock, const RebuiltPieceData& rebuilt,
                        unsigned threads, ProgressMeter& meter);

}  // namespace quorvel
