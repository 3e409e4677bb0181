/*
 * Feeds a byte range of one file to a running hash, chunk by chunk, and writes the same bytes to a
 * second file when one is given.
 */
#include "hashing_copy.h"

#include "errors.h"
#include "file_system.h"
#include "progress_meter.h"

#include <algorithm>

namespace quorvel {

namespace {
constexpr std::size_t kBufferSize = 1u << 20;
}  // namespace

void HashingCopy::Copy(const File& from, std::uint64_t fromOffset, std::uint64_t count, const File* to,
                       std::uint64_t toOffset, ProgressMeter& meter)
{
    if (buffer.empty()) buffer.resize(kBufferSize);
    // A count of 2.5 MiB takes three rounds: 1, 1 and 0.5 MiB; a count of 0 reads nothing.
    for (std::uint64_t done = 0; done < count;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size()));
        if (from.ReadAt(fromOffset + done, buffer.data(), want) != want)
            throw Refusal(Quoted(from.path()) + " ended before all of its data was read; "
                                                "was it changed while it was being read?");
        hasher.Update(buffer.data(), want);
        if (to && writeLock) {
            // Held for the write alone, so copies sharing the lock can still read and hash in
            // parallel.
            std::lock_guard lock(*writeLock);
            to->WriteAt(toOffset + done, buffer.data(), want);
        } else if (to) {
            to->WriteAt(toOffset + done, buffer.data(), want);
        }
        meter.Advance(want);
        done += want;
    }
}

}  // namespace quorvel
