#pragma once
// What every window needs from the system beyond its own controls: file
// dialogs, message boxes, timers, a clock and the work behind its buttons.
// The program passes the real ones from window to window; tests pass
// stand-ins, and fire timers themselves.

#include "operations.h"
#include "progress.h"
#include "win32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvel::win32 {

// The file dialog a window keeps as CommonDialog1, between uses: its
// filters ("description|pattern;pattern|..."), the filter selected (from
// 1), the folder it opens in and the file name, UTF-8. True when a file
// was chosen (now in FileName); Cancel leaves FileName as it was.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    std::string Filter;
    int FilterIndex = 1;
    std::string InitDir;
    std::string FileName;
    virtual bool ShowOpen(HWND owner) = 0;
    virtual bool ShowSave(HWND owner) = 0;
};

// Modal boxes titled "Quorvel". Ask and Offer wait for the answer, with No
// the default of a question and the action the default of an offer;
// TakeBack, called while one waits (a run ended meanwhile), ends it as No.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void Show(HWND owner, const std::string& text) = 0;
    virtual bool Ask(HWND owner, const std::string& question) = 0;
    virtual bool Offer(HWND owner, const std::string& text, const std::string& action) = 0;
    virtual void TakeBack() = 0;
};

// SetTimer and KillTimer: a window's timer ticks reach it as WM_TIMER with
// the timer's id, whoever sends them.
class Timers {
public:
    virtual ~Timers() = default;
    virtual void Start(HWND window, UINT_PTR id, UINT ms) = 0;
    virtual void Stop(HWND window, UINT_PTR id) = 0;
};

struct Services {
    // The work behind the buttons, off the window thread: true on success,
    // or false with the failure text filled in; what a split or a glue
    // found goes in its report. They stop soon after `progress` returns
    // false.
    using Split = std::function<bool(const std::string& path, std::string& text, Module1::SplitReport& report,
                                     const Progress& progress)>;
    using Glue = std::function<bool(const std::string& templatePath, const std::string& outputPath, std::string& text,
                                    Module1::GlueReport& report, const Progress& progress)>;
    using Repair = std::function<bool(const std::string& templatePath, std::string& text, const Progress& progress)>;

    std::function<std::unique_ptr<FileDialog>()> newFileDialog;
    std::shared_ptr<MessageBoxes> messages;
    std::shared_ptr<Timers> timers;
    Split split;
    Glue glue;
    Repair repair;
    // A steady clock in milliseconds, for the progress dialog's rates.
    std::function<std::int64_t()> clockMs;
    // Draws the user back to a window whose long run ended while they
    // were in another program: its task bar button flashes until it is
    // brought up.
    std::function<void(HWND window)> callAttention;
    // The window the user is in (GetForegroundWindow).
    std::function<HWND()> foreground;

    // The system's own, and the core's split, glue and repair.
    static Services Platform();
};

}  // namespace quorvel::win32
