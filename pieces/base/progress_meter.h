#pragma once
// Counts the work an operation has done, from any number of threads, and
// passes it on to the caller's Progress callback now and then.

#include "progress.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace quorvel {

// Safe to advance from several threads at once; the callback itself is only
// ever called by one thread at a time.
class ProgressMeter {
public:
    // `stopMessage` is the failure text used when the callback asks to stop.
    ProgressMeter(const Progress& callback, std::uint64_t total, std::string stopMessage, Phase phase = Phase::Copying);

    void Advance(std::uint64_t bytes);
    // Gives the callback a chance to stop work that moves no counted bytes;
    // throws Stopped when it asks to.
    void CheckStop();
    // Reports the phase done: its whole total, when it has one (pieces
    // that were missing were never read, yet checked all the same).
    void Finish();
    // The same once nothing can be stopped any more: the callback's answer
    // is not asked for.
    void FinishDone() noexcept;
    // Ends the phase under way, as Finish does, and starts counting another
    // phase of the same operation from zero.
    void StartPhase(Phase phase, std::uint64_t total);
    // A stop heard once bytes have been counted in the copying phase fails
    // with `message` instead: what went out can no longer be taken back.
    void SetStopMessageOnceCopied(std::string message);

private:
    void Report();  // with mutex_ held

    Progress callback_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
    std::string stopMessage_;
    std::string copiedStopMessage_;
    Phase phase_;
    std::mutex mutex_;
};

// A meter for a second pass over work `meter` already counts: it counts
// nothing and reports nothing, and only passes on a stop `meter` hears.
ProgressMeter StopsOnlyOf(ProgressMeter& meter);

}  // namespace quorvel
