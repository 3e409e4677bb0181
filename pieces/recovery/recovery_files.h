#pragma once
// Writing a set's recovery files, and finding and checking them again.

#include "erasure/column_coding.h"
#include "formats/recovery_format.h"
#include "os/file_system.h"
#include "set/piece_check.h"
#include "set/recovery_names.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class ProgressMeter;

// What every recovery file of a set repeats: the plan and everything the
// template and checksum file hold. Blocks, file number and count are left
// to WriteRecoveryFiles.
using SetRecord = RecoveryHeader;

// Writes the recovery files "<base>.rec000" ... for `record`, reading the
// set's data through `read`. `willWrite` is told each name before its file
// is created, so the caller can remove them if anything fails later. With
// `startWriteback`, each file's writeback is started as it is finished (File::StartWriteback),
// for the caller to make durable with the rest of the set. Returns the names in order.
std::vector<std::string> WriteRecoveryFiles(const std::string& base, const SetRecord& record, const ReadPieceData& read,
                                            unsigned threads, ProgressMeter& meter, bool startWriteback,
                                            const std::function<void(const std::string&)>& willWrite);

// Computes every recovery block of a set, handing each to `write`.
using EncodeBlocks = std::function<void(const WriteRecoveryBlock& write)>;

// Encodes the blocks of the recovery files that have a target (by file
// number; nullptr: not this one) and writes each such file whole: its
// blocks, then its header with their checksums.
void FillRecoveryFiles(const SetRecord& record, const std::vector<const File*>& targets, const EncodeBlocks& encode,
                       unsigned threads, ProgressMeter& meter);

// How many recovery files `record`'s plan makes.
std::uint32_t RecoveryFileCount(const RecoveryPlan& plan);

// The plans a split of `pieces` pieces (of `blockSize` data bytes, holding
// `dataBytes` in all) may have made, whatever recovery percentage it was
// given, that write `files` recovery files: the first `most` of them, from
// the least recovery data up. A set that lost all its recovery files, but
// whose checksum file lists them, can have them written again so.
std::vector<RecoveryPlan> PlansWritingFiles(std::int64_t pieces, std::uint32_t blockSize, std::uint64_t dataBytes,
                                            std::uint32_t files, std::size_t most);

// A set's recovery data as found on disk: which blocks can be read and are
// sound, and what was wrong with the rest.
struct FoundRecovery {
    SetRecord record;                // from the first sound header of the set
    std::vector<std::string> files;  // by file number; "" where none is usable
    struct Place {
        std::int32_t file = -1;  // -1: the block is missing or damaged
        std::uint64_t offset = 0;
    };
    std::vector<Place> blocks;                       // by group * perGroup + index
    std::vector<std::string> problems;               // a line per missing or damaged file or block
    std::vector<std::string> foreign;                // files under these names of another split
    std::vector<std::optional<Digest>> fileDigests;  // by file number, of the files found whole and sound
    // By file number: bytes follow its blocks, which its split never wrote.
    std::vector<char> overlong;

    // The name of piece k of the set whose pieces are named `base`.
    std::string PiecePath(const std::string& base, std::int64_t k) const
    {
        return PieceName(base, record.firstNumber + k);
    }

    bool Usable(std::int32_t group, std::int32_t index) const { return At(group, index).file >= 0; }
    const Place& At(std::int32_t group, std::int32_t index) const
    {
        return blocks[static_cast<std::size_t>(group) * static_cast<std::size_t>(record.plan.perGroup) +
                      static_cast<std::size_t>(index)];
    }
    // What piece k, under `name`, must be by this recovery data: its
    // length and its digest.
    PieceExpectation Expected(std::int64_t k, std::string name) const;
};

// The recovery files a search looks at in one place: those under the
// names of the set whose pieces are named `base`, in the order of their
// numbers (see FindRecoveryNames).
struct RecoveryFilesAt {
    std::string base;
    RecoveryNames files;
};

// Looks for the set's recovery files among those at each of `places`, the
// first the set's own (the one any missing file is named at).
// Only files whose header passes `belongs` (the set's identity, or the
// template's fields when that is all there is) are used; the others are
// listed in `foreign`. With `checkBlocks` every block is hashed against its
// checksum (on `threads` threads); otherwise blocks are taken as sound.
// With `keepFileDigests`, the digest of each file whose every block is
// sound, and that is no longer than its blocks, is kept too, taken from the
// very bytes checked.
// Nothing when no file of the set was found; `unreadable` then says which
// files under its names could not be read, and why (nothing when none).
std::optional<FoundRecovery> FindRecovery(const std::vector<RecoveryFilesAt>& places,
                                          const std::function<bool(const RecoveryHeader&)>& belongs, bool checkBlocks,
                                          unsigned threads, ProgressMeter& meter, std::string* unreadable = nullptr,
                                          bool keepFileDigests = false);

// Reads bytes of a block found by FindRecovery; opens each file when it is
// first needed and keeps it open. Safe to use from several threads.
class RecoveryBlockReader {
public:
    explicit RecoveryBlockReader(const FoundRecovery& found);
    void Read(std::int32_t group, std::int32_t index, std::uint64_t offset, unsigned char* buffer, std::size_t length);

private:
    const FoundRecovery& found_;
    std::mutex mutex_;
    std::vector<File> open_;
};

}  // namespace quorvel
