/*
 * Adds up work from several threads under one mutex and calls the callback at phase changes, on
 * request, or once 4 MiB have gathered since the last report. A callback that answers false makes
 * Report throw Stopped, which surfaces in whichever thread made the call. The callback runs with
 * the mutex held, so it must not call back into the same meter.
 */
#include "base/progress_meter.h"

#include "os/errors.h"

#include <algorithm>

namespace quorvel {

namespace {
// Often enough for a smooth display, rarely enough to cost nothing.
constexpr std::uint64_t kReportEvery = 4u << 20;
}  // namespace

const char* PhaseLabel(Phase phase)
{
    switch (phase) {
    case Phase::Copying:
        return "Copying";
    case Phase::ReadingHeaders:
        return "Reading the pieces' headers";
    case Phase::ChoosingSet:
        return "Choosing between two sets of pieces";
    case Phase::Verifying:
        return "Checking the pieces";
    case Phase::Flushing:
        return "Writing to the disk";
    case Phase::Rebuilding:
        return "Rebuilding";
    case Phase::Removing:
        return "Removing what was written";
    case Phase::Encoding:
        return "Computing the recovery data";
    }
    // Reached only by a value that matches no case above.
    return "";
}

ProgressMeter::ProgressMeter(const Progress& callback, std::uint64_t total, std::string stopMessage, Phase phase)
    : callback_(callback), total_(total), stopMessage_(std::move(stopMessage)), phase_(phase)
{
}

void ProgressMeter::Advance(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    done_ += bytes;
    // Counts from the last report, not in fixed steps: two advances of 3 MiB report once, at 6
    // MiB, and the next report is due at 10 MiB.
    if (callback_ && done_ - reported_ >= kReportEvery) Report();
}

void ProgressMeter::CheckStop()
{
    std::lock_guard lock(mutex_);
    if (callback_) Report();
}

void ProgressMeter::Finish()
{
    std::lock_guard lock(mutex_);
    // A total of 0 means none is known, so the count reached is kept.
    if (total_ > 0) done_ = total_;
    if (callback_) Report();
}

void ProgressMeter::FinishDone() noexcept
{
    std::lock_guard lock(mutex_);
    if (total_ > 0) done_ = total_;
    reported_ = done_;
    try {
        // Calls the callback directly, because Report would throw on a false answer.
        if (callback_) (void)callback_(done_, total_, phase_);
    } catch (...) {
        // A display that failed has nothing to undo here.
    }
}

void ProgressMeter::StartPhase(Phase phase, std::uint64_t total)
{
    std::lock_guard lock(mutex_);
    // Skipped when the full total was already reported, so Finish followed by StartPhase does not
    // report the end twice.
    if (callback_ && total_ > 0 && reported_ != total_) {
        done_ = total_;
        Report();
    }
    phase_ = phase;
    total_ = total;
    done_ = reported_ = 0;
    if (callback_) Report();
}

void ProgressMeter::Report()
{
    // Set before the callback runs, so a callback that throws is not called again for the same
    // bytes.
    reported_ = done_;
    // Within a phase the count never runs past its total.
    if (callback_(total_ > 0 ? std::min(done_, total_) : done_, total_, phase_)) return;
    // done_ starts from 0 in each phase, so a stop before any byte is copied still gets the
    // ordinary message.
    const bool copied = phase_ == Phase::Copying && done_ > 0 && !copiedStopMessage_.empty();
    throw Stopped(copied ? copiedStopMessage_ : stopMessage_);
}

void ProgressMeter::SetStopMessageOnceCopied(std::string message)
{
    std::lock_guard lock(mutex_);
    copiedStopMessage_ = std::move(message);
}

ProgressMeter StopsOnlyOf(ProgressMeter& meter)
{
    // Holds `meter` by reference, so it must outlive the result. CheckStop throws Stopped straight
    // through this callback; otherwise the answer is true and work goes on.
    return ProgressMeter([&meter](std::uint64_t, std::uint64_t) { return meter.CheckStop(), true; }, 0, "");
}

}  // namespace quorvel
