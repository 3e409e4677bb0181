#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop, the same as Cancel: the
// signals are blocked and read from a descriptor (signalfd), so no work is
// done inside a handler and the operation in progress cleans up after
// itself before the program ends. SIGXFSZ is ignored, so a file-size limit
// is an ordinary write failure (EFBIG) instead of a kill that leaves
// temporary files behind.

#include <atomic>
#include <thread>

namespace quorvel {

class StopSignals {
public:
    // Must be made before the program starts any thread: the block is
    // inherited by threads started afterwards, and only then is no signal
    // delivered to one of them the usual way.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable when a signal is waiting (for a socket notifier or poll).
    int fd() const { return fd_; }
    // The first stop signal received so far, or 0. Never waits, and costs
    // no system call until a signal has come: work that asks before every
    // small file it opens pays nothing for asking.
    int Received();

    // Ends the process as `signal` would have, so the caller sees the usual
    // status (128 + signal in a shell).
    [[noreturn]] static void EndAs(int signal);

private:
    void Watch();

    int fd_ = -1;
    std::atomic<int> received_{0};
    // A thread waits for the descriptor to become readable and says so;
    // only then is it read. Without the thread, every call reads it.
    int wake_ = -1;  // ends the watching
    std::atomic<bool> pending_{false};
    std::thread watcher_;
};

}  // namespace quorvel
