#pragma once
// Reads bytes through a buffer, hashing every one, and writes them on from
// that same buffer. What is written is then exactly what was hashed, even if
// the file read changes meanwhile.

#include "base/sha256.h"
#include "base/write_behind.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace quorvel {

class File;
class ProgressMeter;

struct HashingCopy {
    Sha256 hasher;
    std::vector<unsigned char> buffer;
    // Taken around each write when several copies write to one file: the
    // kernel serialises such writes anyway, and threads queued on the file
    // inside it burn processor time that hashing needs.
    std::mutex* writeLock = nullptr;
    // Where the writes to its file go instead, when given: a thread of its
    // own writes them while this copy reads and hashes on.
    WriteBehind* behind = nullptr;
    // Leaves out the writing of all-zero blocks, so that holes in what is
    // read stay holes in a new file (which must then be truncated to its
    // full length once written).
    bool skipZeroBlocks = false;

    // Hashes `count` bytes of `from` at `fromOffset` and, when `to` is
    // given, writes them to `to` at `toOffset`. A source that ends sooner
    // is a failure. `alsoInto`, when given, takes the same bytes: a digest
    // of more than this part (a whole file read a part at a time).
    void Copy(const File& from, std::uint64_t fromOffset, std::uint64_t count, const File* to, std::uint64_t toOffset,
              ProgressMeter& meter, Sha256* alsoInto = nullptr);

    // Reads all `size` bytes of a small file (a few MiB at most) into
    // `buffer`, 128 KiB at a time, and hashes them; false when the file ends
    // sooner, or, with `exactly`, when it goes on past `size` (the last read
    // asks for one byte more, so a file that grew is seen without a stat).
    bool ReadAndHashWhole(const File& from, std::size_t size, bool exactly = false);
    // Writes `size` bytes of `buffer` from `start` to `to` at `toOffset`,
    // as Copy() writes. Through `behind`, `buffer` goes to the writing
    // thread and another takes its place: what it held is gone.
    void WriteFromBuffer(const File& to, std::uint64_t toOffset, std::size_t start, std::size_t size);
};

inline constexpr std::size_t kWholeFileLimit = 1u << 20;

}  // namespace quorvel
