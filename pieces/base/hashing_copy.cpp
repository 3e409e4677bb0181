#include "base/hashing_copy.h"

#include "base/progress_meter.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {
// Small enough to stay in the processor's cache between read and hashed,
// and to cost few page faults the first time it is filled (a fault each 4
// KiB, dear on a virtual machine); large enough that a read is long.
constexpr std::size_t kBufferSize = 256u << 10;
constexpr std::size_t kBlock = 4096;

bool AllZero(const unsigned char* bytes, std::size_t size)
{
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}
}  // namespace

void HashingCopy::Copy(const File& from, std::uint64_t fromOffset, std::uint64_t count, const File* to,
                       std::uint64_t toOffset, ProgressMeter& meter, Sha256* alsoInto)
{
    if (buffer.empty()) buffer.resize(kBufferSize);
    for (std::uint64_t done = 0; done < count;) {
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
    if (from.ReadAt(0, buffer.data(), exactly ? size + 1 : size) != size) return false;
    hasher.Update(buffer.data(), size);
    return true;
}

void HashingCopy::WriteFromBuffer(const File& to, std::uint64_t toOffset, std::size_t start, std::size_t size)
{
    if (writeLock) {
        std::lock_guard lock(*writeLock);
        Write(to, toOffset, start, size);
    } else {
        Write(to, toOffset, start, size);
    }
}

void HashingCopy::Write(const File& to, std::uint64_t offset, std::size_t start, std::size_t size)
{
    const unsigned char* bytes = buffer.data() + start;
    if (!skipZeroBlocks) return to.WriteAt(offset, bytes, size);
    // Runs of blocks holding data are written; zero blocks are passed over.
    std::size_t runStart = 0;
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t length = std::min(kBlock, size - at);
        if (!AllZero(bytes + at, length)) continue;
        if (at > runStart) to.WriteAt(offset + runStart, bytes + runStart, at - runStart);
        runStart = at + length;
    }
    if (size > runStart) to.WriteAt(offset + runStart, bytes + runStart, size - runStart);
}

}  // namespace quorvel
