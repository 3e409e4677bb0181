#include "base/data_mover.h"

#include "base/progress_meter.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/kernel_copy.h"

#include <algorithm>

namespace quorvel {

namespace {

// No single call moves more, so that progress, reported every 4 MiB moved,
// is heard of at least every 16 MiB even with several threads adding to it.
constexpr std::uint64_t kChunk = 4u << 20;
constexpr std::size_t kBufferSize = 1u << 20;

}  // namespace

void DataMover::Copy(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset,
                     std::uint64_t count, ProgressMeter& meter)
{
    while (count > 0) {
        const std::uint64_t want = std::min(count, kChunk);
        std::uint64_t moved = 0;
        if (kernelCopyWorks_ && !writeLock) {
            const KernelCopy copy = CopyInKernel(from, fromOffset, to, toOffset, want);
            kernelCopyWorks_ = !copy.refused;
            moved = copy.moved;
        }
        // 0 moved is the end of the file, or a file system that cannot copy
        // this file in the kernel; the buffered path tells the two apart.
        if (moved == 0) moved = CopyThroughBuffer(from, fromOffset, to, toOffset, want);
        fromOffset += moved;
        toOffset += moved;
        count -= moved;
        meter.Advance(moved);
    }
}

std::uint64_t DataMover::CopyThroughBuffer(const File& from, std::uint64_t fromOffset, const File& to,
                                           std::uint64_t toOffset, std::uint64_t count)
{
    if (buffer_.empty()) buffer_.resize(kBufferSize);
    std::uint64_t done = 0;
    while (done < count) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer_.size()));
        const std::size_t got = from.ReadAt(fromOffset + done, buffer_.data(), want);
        if (got == 0)
            throw Refusal(Quoted(from.path()) + " ended before all of its data was read; "
                                                "was it changed while it was being read?");
        if (writeLock) {
            std::lock_guard lock(*writeLock);
            to.WriteAt(toOffset + done, buffer_.data(), got);
        } else {
            to.WriteAt(toOffset + done, buffer_.data(), got);
        }
        done += got;
    }
    return done;
}

void DataMover::CopyKeepingHoles(const File& from, std::uint64_t fromOffset, const File& to, std::uint64_t toOffset,
                                 std::uint64_t count, ProgressMeter& meter)
{
    if (!from.OpenedSparse()) return Copy(from, fromOffset, to, toOffset, count, meter);
    std::uint64_t copied = 0;
    for (const auto& [begin, end] : from.DataRanges(fromOffset, fromOffset + count)) {
        Copy(from, begin, to, toOffset + (begin - fromOffset), end - begin, meter);
        copied += end - begin;
    }
    meter.Advance(count - copied);
}

}  // namespace quorvel
