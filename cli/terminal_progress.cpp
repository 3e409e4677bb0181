/*
 * Draws the progress line on standard error, each drawing erasing the one before. An operation
 * calls Update repeatedly, and the destructor clears the line, so the object must be gone before
 * other messages are printed.
 */
#include "terminal_progress.h"

#include "standard_streams.h"

#include <cstdio>

namespace quorvel::cli {

TerminalProgress::TerminalProgress() : enabled_(StandardErrorIsTerminal()) {}

TerminalProgress::~TerminalProgress()
{
    if (drawn_) std::fputs("\r\033[K", stderr);
}

bool TerminalProgress::Update(std::uint64_t done, std::uint64_t total, Phase phase)
{
    const auto now = Clock::now();
    if (!enabled_ || (phase == phase_ && now - lastDraw_ < std::chrono::milliseconds(100))) return true;
    // Must run before phase_ is overwritten, or the change goes unseen. Restarting the clock keeps
    // the speed to the current phase: 50,000,000 bytes after 2 seconds in it show as 25.0 MB/s.
    if (phase != phase_) start_ = now;
    phase_ = phase;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytesPerSecond = seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0;
    const double percent = total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 0.0;
    if (total == 0) {
        // A stream: how much so far, its end unknown.
        std::fprintf(stderr, "\r\033[K%.1f MB  %.1f MB/s", static_cast<double>(done) / 1e6, megabytesPerSecond);
    } else if (phase == Phase::Copying) {
        std::fprintf(stderr, "\r\033[K%3.0f%%  %.1f MB/s", percent, megabytesPerSecond);
    } else if (CountsBytes(phase)) {
        std::fprintf(stderr, "\r\033[K%s  %3.0f%%  %.1f MB/s", PhaseLabel(phase), percent, megabytesPerSecond);
    } else {
        std::fprintf(stderr, "\r\033[K%s  %3.0f%%", PhaseLabel(phase), percent);
    }
    std::fflush(stderr);
    drawn_ = true;
    return true;
}

}  // namespace quorvel::cli
