/*
 * Writes buffers to one file from a background thread, or from the handing thread when the queue
 * is full. Hand moves a buffer into jobs_; Run takes it out, writes it through WriteKeepingHoles
 * and leaves its storage in written_ for a later Hand to give back. mutex_ guards this shared
 * state, while turn_ is held around the writes themselves, so queueing goes on during a write.
 * Finish must come before destruction if queued data is to be kept.
 */
#include "base/write_behind.h"

#include "os/file_system.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

constexpr std::size_t kBlock = 4096;

bool AllZero(const unsigned char* bytes, std::size_t size)
{
    // If the first byte is zero and each byte equals the next, all are zero; memcmp checks the
    // second part by comparing the range with itself shifted by one.
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

}  // namespace

void WriteKeepingHoles(const File& to, std::uint64_t offset, const unsigned char* bytes, std::size_t size,
                       bool leaveZeroBlocks)
{
    if (!leaveZeroBlocks) return to.WriteAt(offset, bytes, size);
    // Runs of blocks holding data are written; zero blocks are passed over.
    std::size_t runStart = 0;
    // Blocks count from the start of `bytes`, not of the file. With 12288 bytes whose middle block
    // is zero, 0 to 4095 are written at 4096, runStart becomes 8192, and the rest goes out after
    // the loop.
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t length = std::min(kBlock, size - at);
        if (!AllZero(bytes + at, length)) continue;
        if (at > runStart) to.WriteAt(offset + runStart, bytes + runStart, at - runStart);
        runStart = at + length;
    }
    if (size > runStart) to.WriteAt(offset + runStart, bytes + runStart, size - runStart);
}

WriteBehind::WriteBehind(const File& to, std::size_t queued)
    : to_(to), queued_(std::max<std::size_t>(queued, 1)), thread_([this] { Run(); })
{
}

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        jobs_.clear();
    }
    work_.notify_one();
    // A write already under way is completed first; only waiting jobs were dropped.
    thread_.join();
}

void WriteBehind::Hand(std::vector<unsigned char>& buffer, std::uint64_t offset, std::size_t start, std::size_t size,
                       bool leaveZeroBlocks)
{
    {
        std::unique_lock lock(mutex_);
        // failure_ is never reset, so every later call throws it again.
        if (failure_) std::rethrow_exception(failure_);
        if (jobs_.size() < queued_) {
            jobs_.push_back({std::move(buffer), offset, start, size, leaveZeroBlocks});
            buffer.clear();
            if (!written_.empty()) {
                buffer = std::move(written_.back());
                written_.pop_back();
            }
            lock.unlock();
            work_.notify_one();
            return;
        }
    }
    // The writing thread is behind: on a busy machine it may wait long for
    // a core, so this thread writes its own, in turn with it.
    std::lock_guard turn(turn_);
    WriteKeepingHoles(to_, offset, buffer.data() + start, size, leaveZeroBlocks);
}

void WriteBehind::Finish()
{
    std::unique_lock lock(mutex_);
    // The queue is empty while its last job is still being written, hence the test of writing_ as
    // well.
    room_.wait(lock, [&] { return failure_ || (jobs_.empty() && !writing_); });
    if (failure_) std::rethrow_exception(failure_);
}

void WriteBehind::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
        if (ending_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        writing_ = true;
        lock.unlock();
        room_.notify_all();
        std::exception_ptr failed;
        try {
            std::lock_guard turn(turn_);
            WriteKeepingHoles(to_, job.offset, job.bytes.data() + job.start, job.size, job.leaveZeroBlocks);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        writing_ = false;
        if (failed && !failure_) {
            // Nothing after a failed write is written: the output is lost.
            failure_ = failed;
            jobs_.clear();
        }
        written_.push_back(std::move(job.bytes));
        room_.notify_all();
    }
}

}  // namespace quorvel
