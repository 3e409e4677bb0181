#pragma once
// A one-line progress display on stderr, for terminals only.

#include "progress.h"

#include <chrono>
#include <cstdint>

namespace quorvel::cli {

class TerminalProgress {
public:
    // Shows nothing unless stderr is a terminal.
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool enabled() const { return enabled_; }
    // Redraws at most about ten times a second (and at once when the phase
    // changes); always lets the work go on. Phases other than the copy are
    // named: "Choosing between two sets of pieces  40%".
    bool Update(std::uint64_t done, std::uint64_t total, Phase phase = Phase::Copying);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDraw_{};
    Phase phase_ = Phase::Copying;
};

}  // namespace quorvel::cli
