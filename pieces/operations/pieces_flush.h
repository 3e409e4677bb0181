#pragma once
// Puts a split's pieces on the disk without one flush per piece. Each
// piece's writer starts its writeback as it finishes it; meanwhile a thread
// of this class asks the disk to store what it has been sent so far (a
// flush of the pieces' folder, which flushes the disk's write cache) each
// time the split has moved on by kFlushEvery bytes. A disk with a large
// volatile cache, such as a virtual machine's, then stores the pieces while
// they are being hashed instead of all at the end. Finish() makes every
// piece durable with one flush of their file system.

#include "os/file_system.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel {

class PiecesFlush {
public:
    static constexpr std::uint64_t kFlushEvery = 64u << 20;

    // Without `sync` it does nothing. Opens `folder`, where the pieces are
    // written, and may throw doing so.
    PiecesFlush(const std::string& folder, bool sync);
    PiecesFlush(const PiecesFlush&) = delete;
    PiecesFlush& operator=(const PiecesFlush&) = delete;
    // Stops the thread; a failure it met no longer matters.
    ~PiecesFlush();

    // The split has begun the piece that starts `bytes` into the set.
    void Reached(std::uint64_t bytes) noexcept;

    // Once every piece is written and its writeback started: stops the
    // thread, throws the first failure it met, then flushes the pieces'
    // file system, so that every piece is on the disk when it returns.
    void Finish();

private:
    void FlushWhileWriting() noexcept;
    void Stop() noexcept;

    bool sync_ = false;
    File folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t reached_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace quorvel
