#pragma once
// How a run's progress is shown: the phase in words, its count, its rate
// and the time left, and where the one bar for the whole run stands. The
// clock is the caller's (any steady clock in milliseconds), so every rule
// here can be checked without waiting.

#include "progress.h"
#include "task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::desktop {

// What `task` is doing in `phase`: "Opening the pieces", "Writing the
// pieces", "Checking and writing" (a glue checks every piece as it writes
// it), "Flushing to disk", ...
std::string PhaseName(Task task, Phase phase);

// The rate of the phase under way, in its own unit per second, measured
// from where the phase was first reported. Nothing is said of it until the
// phase has run for kSettleMs and moved since: the first moments of a phase
// (caches filling, a dialog appearing) say nothing of the rest.
class PhaseRate {
public:
    static constexpr std::int64_t kSettleMs = 2000;

    void Report(Phase phase, std::uint64_t done, std::int64_t nowMs);
    std::optional<double> PerSecond() const;

private:
    int phase_ = -1;
    std::uint64_t startDone_ = 0;
    std::int64_t startMs_ = 0;
    std::uint64_t done_ = 0;
    std::int64_t nowMs_ = 0;
};

// "Writing the pieces: 412 MB of 1.0 GB, 824 MB/s, 1 s left", "Removing what was
// written: 312 of 1,468 pieces"; the rate and time left only when `perSecond`
// is known. Never more done than the total.
std::string PhaseText(Task task, Phase phase, std::uint64_t done, std::uint64_t total, std::optional<double> perSecond);

// Where the one bar for the whole run stands, in percent. Each phase moves
// it forward from where the last one left it towards the phase's own mark,
// never back; removing what a stopped run wrote starts it again from 0 and
// fills it as the removal's count goes up, the way its text counts.
class ProgressBar {
public:
    int Move(Phase phase, std::uint64_t done, std::uint64_t total);

private:
    int value_ = 0;
    int phaseStart_ = 0;
    int phase_ = -1;
};

}  // namespace quorvel::desktop
