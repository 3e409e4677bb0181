#pragma once
// A split, glue or repair on a thread of its own. Its progress is kept for
// the window thread to read whenever it likes; when it ends, the window is
// posted `endedMessage` with the run's number, and Finish takes the result.

#include "progress.h"
#include "win32.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quorvel::win32 {

class BackgroundRun {
public:
    using Job = std::function<bool(std::string& text, const Progress& progress)>;

    BackgroundRun(HWND window, UINT endedMessage) : window_(window), endedMessage_(endedMessage) {}
    // Only as the program is torn down around a run: stops it and waits.
    ~BackgroundRun();

    void Start(Job job);
    bool Running() const { return thread_.joinable(); }
    // Counts the runs started, so that an answer about one run is never
    // taken for the next.
    std::uint64_t Number() const { return number_; }
    // Asks the run to stop, as Cancel does.
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }

    struct Now {
        Phase phase;
        std::uint64_t done;
        std::uint64_t total;
    };
    Now Progress() const;

    struct Outcome {
        bool done;
        std::string text;
    };
    // Once `endedMessage` came: waits for the thread to be gone.
    Outcome Finish();

private:
    HWND window_;
    UINT endedMessage_;
    std::thread thread_;
    std::uint64_t number_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<int> phase_{0};
    bool result_ = false;
    std::string text_;
};

}  // namespace quorvel::win32
