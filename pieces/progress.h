#pragma once
// Progress and stop for long operations. The callback gets the bytes moved
// so far and the bytes to move in all; returning false asks the operation to
// stop, which it then reports as a failure.

#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

class ProgressMeter {
public:
    // `stopMessage` is the failure text used when the callback asks to stop.
    ProgressMeter(const Progress& callback, std::uint64_t total, std::string stopMessage);

    void Advance(std::uint64_t bytes);
    // Reports the final count, whatever was reported before.
    void Finish();

private:
    void Report();

    const Progress& callback_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
    std::string stopMessage_;
};

}  // namespace quorvel
