#pragma once
// Writes filled buffers to one file on a thread of its own, so that the
// threads that read and hash go on to the next piece while the last one is
// written. One thread writes at a time: the kernel lets one writer into a
// file at a time anyway, and a lock handed from one hashing thread to
// another leaves the file idle while each waiting thread is woken. The
// writing thread is a help, never a wait: on a busy machine it may wait
// long for a core, and a thread that finds the queue full writes its own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

class File;

// Writes `size` bytes at `bytes` to `to` at `offset`; with `leaveZeroBlocks`,
// all-zero 4 KiB blocks are passed over, so that holes in what was read stay
// holes in a new file (which must then be truncated to its full length).
void WriteKeepingHoles(const File& to, std::uint64_t offset, const unsigned char* bytes, std::size_t size,
                       bool leaveZeroBlocks);

class WriteBehind {
public:
    // Starts the writing thread, for at most `queued` buffers waiting at a
    // time; std::system_error when no thread can be started (the caller
    // then writes itself).
    WriteBehind(const File& to, std::size_t queued);
    // Drops what is not written yet and ends the thread: after a failure or
    // a stop the output is not kept.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues `size` bytes of `buffer` from `start` for `to` at `offset` (as
    // WriteKeepingHoles writes them) and gives `buffer` one already written,
    // or an empty one, to fill next. With the queue full, writes them itself
    // instead, in turn with the writing thread, and keeps `buffer`. The
    // failure of an earlier write is thrown here, to whichever thread hands
    // a buffer next.
    void Hand(std::vector<unsigned char>& buffer, std::uint64_t offset, std::size_t start, std::size_t size,
              bool leaveZeroBlocks);
    // Waits until everything handed is written; throws the first write's
    // failure.
    void Finish();

    bool Writes(const File& to) const { return &to == &to_; }

private:
    struct Job {
        std::vector<unsigned char> bytes;
        std::uint64_t offset;
        std::size_t start;
        std::size_t size;
        bool leaveZeroBlocks;
    };
    void Run();

    const File& to_;
    const std::size_t queued_;
    std::mutex mutex_;
    std::mutex turn_;               // held by whichever thread writes
    std::condition_variable work_;  // a job queued, or the end
    std::condition_variable room_;  // a job taken or written, or a failure
    std::deque<Job> jobs_;
    std::vector<std::vector<unsigned char>> written_;  // buffers to hand back
    bool writing_ = false;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: started once everything else is made
};

}  // namespace quorvel
