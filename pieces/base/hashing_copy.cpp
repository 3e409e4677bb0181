#include "base/hashing_copy.h"

#include "base/progress_meter.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>

namespace quorvel {

namespace {
// Small enough to stay in the processor's cache between read and hashed,
// and to cost few page faults the first time it is filled (a fault each 4
// KiB, dear on a virtual machine); large enough that a read is long.
constexpr std::size_t kBufferSize = 256u << 10;
// A whole file is read in parts of this size, each hashed at once while it
// is still in the processor's cache. Read whole, into a buffer another
// thread wrote from last (see WriteBehind), 1 GiB of pieces cost 0.25 s
// more of system time on a virtual machine with 512 KiB of cache a core.
constexpr std::size_t kReadPart = 128u << 10;
}  // namespace

void HashingCopy::Copy(const File& from, std::uint64_t fromOffset, std::uint64_t count, const File* to,
                       std::uint64_t toOffset, ProgressMeter& meter, Sha256* alsoInto)
{
    for (std::uint64_t done = 0; done < count;) {
        // A buffer handed to a writing thread comes back as another.
        if (buffer.size() < kBufferSize) buffer.resize(kBufferSize);
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size()));
        if (from.ReadAt(fromOffset + done, buffer.data(), want) != want)
            throw Refusal(Quoted(from.path()) + " ended before all of its data was read; "
                                                "was it changed while it was being read?");
        hasher.Update(buffer.data(), want);
        if (alsoInto) alsoInto->Update(buffer.data(), want);
        if (to) WriteFromBuffer(*to, toOffset + done, 0, want);
        meter.Advance(want);
        done += want;
    }
}

bool HashingCopy::ReadAndHashWhole(const File& from, std::size_t size, bool exactly)
{
    const std::size_t room = std::max(size + 1, kBufferSize);
    if (buffer.size() < room) buffer.resize(room);
    // A part at a time (see kReadPart); the last part asks for the byte
    // past the end.
    std::size_t done = 0;
    do {
        const std::size_t part = std::min(size - done, kReadPart);
        const bool last = done + part == size;
        if (from.ReadAt(done, buffer.data() + done, part + (last && exactly ? 1 : 0)) != part) return false;
        hasher.Update(buffer.data() + done, part);
        done += part;
    } while (done < size);
    return true;
}

void HashingCopy::WriteFromBuffer(const File& to, std::uint64_t toOffset, std::size_t start, std::size_t size)
{
    if (behind && behind->Writes(to)) return behind->Hand(buffer, toOffset, start, size, skipZeroBlocks);
    std::unique_lock<std::mutex> lock;
    if (writeLock) lock = std::unique_lock(*writeLock);
    WriteKeepingHoles(to, toOffset, buffer.data() + start, size, skipZeroBlocks);
}

}  // namespace quorvel
