#pragma once
// Progress and stop for long operations. The callback gets the bytes moved
// so far and the bytes to move in all; returning false asks the operation to
// stop, which it then reports as a failure.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace quorvel {

using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Safe to advance from several threads at once; the callback itself is only
// ever called by one thread at a time.
class ProgressMeter {
public:
    // `stopMessage` is the failure text used when the callback asks to stop.
    ProgressMeter(const Progress& callback, std::uint64_t total, std::string stopMessage);

    void Advance(std::uint64_t bytes);
    // Gives the callback a chance to stop work that moves no counted bytes.
    void CheckStop();
    // Reports the final count, whatever was reported before.
    void Finish();

private:
    void Report();  // with mutex_ held

    Progress callback_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
    std::string stopMessage_;
    std::mutex mutex_;
};

}  // namespace quorvel
