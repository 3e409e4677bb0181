#include "terminal_progress.h"

#include <unistd.h>

#include <cstdio>

namespace quorvel::cli {

TerminalProgress::TerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress()
{
    if (drawn_) std::fputs("\r\033[K", stderr);
}

bool TerminalProgress::Update(std::uint64_t done, std::uint64_t total)
{
    const auto now = Clock::now();
    if (!enabled_ || now - lastDraw_ < std::chrono::milliseconds(100)) return true;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytesPerSecond = seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0;
    if (total == 0) {
        // A stream: how much so far, its end unknown.
        std::fprintf(stderr, "\r\033[K%.1f MB  %.1f MB/s", static_cast<double>(done) / 1e6, megabytesPerSecond);
    } else {
        const double percent = 100.0 * static_cast<double>(done) / static_cast<double>(total);
        std::fprintf(stderr, "\r\033[K%3.0f%%  %.1f MB/s", percent, megabytesPerSecond);
    }
    std::fflush(stderr);
    drawn_ = true;
    return true;
}

}  // namespace quorvel::cli
