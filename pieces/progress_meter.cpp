/*
 * Keeps the byte count under one mutex and passes it to the callback; when that returns false, a
 * Refusal leaves through whichever of Advance, CheckStop or Finish made the report.
 */
#include "progress_meter.h"

#include "errors.h"

namespace quorvel {

namespace {
// Often enough for a smooth display, rarely enough to cost nothing.
constexpr std::uint64_t kReportEvery = 4u << 20;
}  // namespace

ProgressMeter::ProgressMeter(const Progress& callback, std::uint64_t total, std::string stopMessage)
    : callback_(callback), total_(total), stopMessage_(std::move(stopMessage))
{
}

void ProgressMeter::Advance(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    done_ += bytes;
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
    if (callback_) Report();
}

void ProgressMeter::Report()
{
    // Set before the call, so Advance stays quiet until another 4 MiB have been counted.
    reported_ = done_;
    if (!callback_(done_, total_)) throw Refusal(stopMessage_);
}

}  // namespace quorvel
