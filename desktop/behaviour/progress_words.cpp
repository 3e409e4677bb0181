/*
 * Turns a run's raw counts into a line of text and a bar position. PhaseRate and ProgressBar keep
 * state between reports, so each run needs fresh ones; PhaseText keeps none and is handed the
 * rate, which it uses only for phases counted in bytes.
 */
#include "progress_words.h"

#include "numbers.h"

#include <algorithm>
#include <cmath>

namespace quorvel::desktop {

std::string PhaseName(Task task, Phase phase)
{
    switch (phase) {
    case Phase::ReadingHeaders:
        return "Opening the pieces";
    case Phase::ChoosingSet:
    case Phase::Verifying:
        return "Checking the pieces";
    case Phase::Rebuilding:
        return "Rebuilding";
    case Phase::Copying:
        return task == Task::Split ? "Writing the pieces" : task == Task::Glue ? "Checking and writing" : "Writing";
    case Phase::Flushing:
        return "Flushing to disk";
    case Phase::Removing:
        return "Removing what was written";
    case Phase::Encoding:
        return "Computing the recovery data";
    }
    return {};
}

void PhaseRate::Report(Phase phase, std::uint64_t done, std::int64_t nowMs)
{
    // A new phase, or a count that falls, starts the measurement afresh; otherwise done_ could lie
    // below startDone_.
    if (static_cast<int>(phase) != phase_ || done < done_) {
        phase_ = static_cast<int>(phase);
        startDone_ = done;
        startMs_ = nowMs;
    }
    done_ = done;
    nowMs_ = nowMs;
}

std::optional<double> PhaseRate::PerSecond() const
{
    const std::int64_t elapsed = nowMs_ - startMs_;
    // The settling time also keeps the division below from a zero elapsed time.
    if (phase_ < 0 || elapsed < kSettleMs || done_ <= startDone_) return std::nullopt;
    return static_cast<double>(done_ - startDone_) * 1000.0 / static_cast<double>(elapsed);
}

namespace {

std::string TimeLeft(std::uint64_t left, double perSecond)
{
    const auto seconds = static_cast<std::int64_t>(std::llround(static_cast<double>(left) / perSecond));
    // Minutes are rounded to the nearest: 149 seconds give 2 and 150 give 3, while 119 still shows
    // as seconds.
    if (seconds >= 120) return std::to_string((seconds + 30) / 60) + kNoBreak + "min left";
    return std::to_string(seconds) + kNoBreak + "s left";
}

}  // namespace

std::string PhaseText(Task task, Phase phase, std::uint64_t done, std::uint64_t total, std::optional<double> perSecond)
{
    // Without this cap, total - done below would wrap round to a huge number.
    done = std::min(done, total);
    const std::string name = PhaseName(task, phase);
    if (total == 0) return name;
    if (!CountsBytes(phase))
        return name + ": " + WithThousands(done) + " of " + WithThousands(total) + kNoBreak + "pieces";
    std::string text = name + ": " + Size(done) + " of " + Size(total);
    if (!perSecond || *perSecond <= 0) return text;
    text += ", " + WithThousands(static_cast<std::uint64_t>(std::llround(*perSecond / 1e6))) + kNoBreak + "MB/s";
    return text + ", " + TimeLeft(total - done, *perSecond);
}

int ProgressBar::Move(Phase next, std::uint64_t done, std::uint64_t total)
{
    if (static_cast<int>(next) != phase_) {
        phase_ = static_cast<int>(next);
        // The bar's present place becomes the new phase's start; a removal alone begins at 0.
        phaseStart_ = next == Phase::Removing ? 0 : value_;
        if (next == Phase::Removing) value_ = 0;
    }
    // Where each phase takes the bar; checking leaves room for the writing.
    const int mark = next == Phase::Removing || next == Phase::Flushing ? 100
                     : next == Phase::Encoding                          ? 97
                     : next == Phase::Copying                           ? 95
                     : next == Phase::Rebuilding                        ? 50
                                                                        : 40;
    const double share = total ? static_cast<double>(std::min(done, total)) / static_cast<double>(total) : 0.0;
    // Covers the done share of the way from start to mark: from 40 towards 50, half done gives 45.
    // A start already past the mark leaves no distance, so the bar stays.
    const int moved = phaseStart_ + static_cast<int>((mark - std::min(mark, phaseStart_)) * share);
    // Holds the bar when the count falls or the total grows within a phase.
    value_ = std::max(value_, moved);
    return value_;
}

}  // namespace quorvel::desktop
