/*
 * Runs one job at a time on its own thread: atomics carry progress out and the stop request in,
 * and a posted message tells the window to call Finish.
 */
#include "background_run.h"

#include <algorithm>

namespace quorvel::win32 {

BackgroundRun::~BackgroundRun()
{
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
}

void BackgroundRun::Start(Job job)
{
    // A run that has ended still counts until Finish joins it; a Start before then is ignored.
    if (thread_.joinable()) return;
    ++number_;
    stop_ = false;
    done_ = 0;
    total_ = 0;
    phase_ = static_cast<int>(Phase::Copying);
    text_.clear();
    thread_ = std::thread([this, job = std::move(job), number = number_] {
        const quorvel::Progress progress = [this](std::uint64_t done, std::uint64_t total, Phase phase) {
            // Read on the window thread in the order phase, total, done.
            done_ = 0;
            total_ = total;
            phase_ = static_cast<int>(phase);
            done_ = done;
            return !stop_.load();
        };
        result_ = job(text_, progress);
        PostMessageW(window_, endedMessage_, static_cast<WPARAM>(number), 0);
    });
}

BackgroundRun::Now BackgroundRun::Progress() const
{
    const auto phase = static_cast<Phase>(phase_.load());
    const std::uint64_t total = total_;
    // The fields are read separately, so a count of 120 against a total of 100 is given as 100.
    return {phase, std::min<std::uint64_t>(done_, total), total};
}

BackgroundRun::Outcome BackgroundRun::Finish()
{
    // The join makes the plain `result_` and `text_` readable here.
    if (thread_.joinable()) thread_.join();
    return {result_, text_};
}

}  // namespace quorvel::win32
