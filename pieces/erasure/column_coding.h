#pragma once
// Encoding and rebuilding a set's groups a column window at a time, so that
// memory stays bounded whatever the piece size and count: a thread holds at
// most 255 rows of one window. The data comes through callbacks, so the
// same code reads a source file, written pieces or pieces found by a glue,
// and hands its results to whatever writes them.

#include "erasure/recovery_plan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

// Reads exactly `length` bytes of the data of `piece` at `offset` (never
// past the piece's data).
using ReadPieceData =
    std::function<void(std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length)>;
// Reads or receives bytes of recovery block `index` of `group` at `offset`.
using ReadRecoveryBlock = std::function<void(std::int32_t group, std::int32_t index, std::uint64_t offset,
                                             unsigned char* buffer, std::size_t length)>;
using WriteRecoveryBlock = std::function<void(std::int32_t group, std::int32_t index, std::uint64_t offset,
                                              const unsigned char* bytes, std::size_t length)>;
// Receives rebuilt data of `piece`: each piece's bytes arrive in order,
// from offset 0 to its length, all on the thread that asked for the
// rebuilding.
using RebuiltPieceData =
    std::function<void(std::int64_t piece, std::uint64_t offset, const unsigned char* bytes, std::size_t length)>;

// The column window each of `threads` threads works on: at most 64 KiB,
// less when that many threads holding 255 rows would pass the memory bound.
std::size_t ColumnWindow(const RecoveryPlan& plan, unsigned threads);

// Computes every recovery block of the plan and hands it to `write`: by
// summed rows where their sums fit (summed_encoding.h), window by window
// otherwise. `read` may be asked for any part of any piece, on any thread.
// The meter advances by the data bytes read.
void EncodeRecovery(const RecoveryPlan& plan, const ReadPieceData& read, const WriteRecoveryBlock& write,
                    unsigned threads, ProgressMeter& meter);

// What cannot be used: lost or damaged pieces, and recovery blocks that
// are missing or fail their checksum.
struct Losses {
    std::vector<char> piece;  // by piece index, M entries
    std::vector<char> block;  // by group * perGroup + index

    static Losses None(const RecoveryPlan& plan);
    bool Piece(std::int64_t k) const { return piece[static_cast<std::size_t>(k)] != 0; }
    bool Block(const RecoveryPlan& plan, std::int32_t group, std::int32_t index) const
    {
        return block[static_cast<std::size_t>(group) * static_cast<std::size_t>(plan.perGroup) +
                     static_cast<std::size_t>(index)] != 0;
    }
};

// One group's account: its lost pieces and the recovery blocks it can use.
struct GroupAccount {
    std::int32_t group = 0;
    std::vector<std::int64_t> lostPieces;
    std::int32_t usableBlocks = 0;

    // How many more blocks (pieces or recovery blocks) it would need.
    std::int32_t Shortfall() const
    {
        const auto lost = static_cast<std::int32_t>(lostPieces.size());
        return lost > usableBlocks ? lost - usableBlocks : 0;
    }
};

// The groups with lost pieces, in order.
std::vector<GroupAccount> AccountLosses(const RecoveryPlan& plan, const Losses& losses);

// Rebuilds every lost piece of every group in `groups` (which must have no
// shortfall) and hands the data to `rebuilt`. Reads only the groups that
// need it, one group after another, each piece's data in order from its
// start (different pieces on different threads at once). `groupDone`, when
// given, hears of each group once all of it has been read and rebuilt.
// The meter advances by the bytes read.
void RebuildPieces(const RecoveryPlan& plan, const Losses& losses, const std::vector<GroupAccount>& groups,
                   const ReadPieceData& read, const ReadRecoveryBlock& readBlock, const RebuiltPieceData& rebuilt,
                   unsigned threads, ProgressMeter& meter,
                   const std::function<void(std::int32_t group)>& groupDone = {});

// "2 pieces are lost", "1 piece is damaged", "1 piece is lost and 2 are
// damaged": lost for pieces that are gone, damaged for the rest.
std::string DescribePieceLosses(std::int64_t lost, std::int64_t damaged);

// "2 pieces are lost and 1 is damaged; 1 recovery block is usable: 2 more
// pieces or recovery blocks are needed", where `gone` of the account's
// lost pieces are gone and the rest are there but damaged.
std::string DescribeShortfall(const GroupAccount& account, std::int64_t gone);

}  // namespace quorvel
