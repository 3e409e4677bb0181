#include "operations/pieces_flush.h"

#include <system_error>

namespace quorvel {

PiecesFlush::PiecesFlush(const std::string& folder, bool sync)
{
    if (!sync) return;
    sync_ = true;
    folder_ = File::OpenFolder(folder);
    try {
        thread_ = std::thread(&PiecesFlush::FlushWhileWriting, this);
    } catch (const std::system_error&) {
        // Without the thread the final flush does all of the work.
    }
}

PiecesFlush::~PiecesFlush() { Stop(); }

void PiecesFlush::Reached(std::uint64_t bytes) noexcept
{
    if (!thread_.joinable()) return;
    std::lock_guard lock(mutex_);
    if (bytes <= reached_) return;
    reached_ = bytes;
    wake_.notify_one();
}

void PiecesFlush::FlushWhileWriting() noexcept
{
    std::uint64_t flushed = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || reached_ >= flushed + kFlushEvery; });
        if (stopping_) return;
        flushed = reached_;
        lock.unlock();
        try {
            folder_.Sync();
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            return;
        }
        lock.lock();
    }
}

void PiecesFlush::Stop() noexcept
{
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PiecesFlush::Finish()
{
    if (!sync_) return;
    Stop();
    if (failure_) std::rethrow_exception(failure_);
    folder_.SyncFileSystem();
}

}  // namespace quorvel
