#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop, the same as Cancel: the
// signals are blocked and read from a descriptor (signalfd), so no work is
// done inside a handler and the operation in progress cleans up after
// itself before the program ends. SIGXFSZ is ignored, so a file-size limit
// is an ordinary write failure (EFBIG) instead of a kill that leaves
// temporary files behind.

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
    // The first stop signal received so far, or 0. Never waits.
    int Received();

    // Ends the process as `signal` would have, so the caller sees the usual
    // status (128 + signal in a shell).
    [[noreturn]] static void EndAs(int signal);

private:
    int fd_ = -1;
    int received_ = 0;
};

}  // namespace quorvel
