#pragma once
// A window that runs a split, a glue or a repair: the run off the window
// thread, with a busy cursor from the click and, after half a second, the
// progress dialog; its controls take no input meanwhile, but it paints and
// can be closed. Closing it during a run (close box, Alt+F4, Ctrl+W, also
// on the progress dialog) asks whether to stop; Escape on the progress
// dialog asks too, and only stops. An answer counts only for the run it
// was asked about; a run that ends while the question is open takes the
// question back, and the window closes if that was what was asked.

#include "background_run.h"
#include "outcome_words.h"
#include "progress_dialog.h"
#include "progress_words.h"
#include "window.h"

#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel::win32 {

class TaskWindow : public Window {
public:
    HWND ClosedByCtrlW() const override { return hwnd(); }
    bool Running() const { return run_.Running(); }
    // The progress dialog while it is there.
    ProgressDialog* progress() const { return progress_; }

    static constexpr UINT_PTR kProgressDelayTimer = 0x5101;
    static constexpr UINT_PTR kProgressPollTimer = 0x5102;

protected:
    TaskWindow(Program& program, const desktop::design::Window& design);

    // Controls that take no input during a run.
    void HoldDuringRuns(HWND control) { held_.push_back(control); }
    // A file dragged from Explorer onto `box` puts its path there, through
    // `fit` when given.
    void AcceptDrops(HWND box, std::function<std::string(const std::string&)> fit = {});
    void Start(desktop::Task task, BackgroundRun::Job job);
    // The outcome of a run, or a refusal before one: its text shown as the
    // behaviour layer fits it.
    void ShowOutcome(const std::string& text);
    virtual void OnRunEnded(bool done, const std::string& text) = 0;

    void OnClose() override;
    void OnTimer(UINT_PTR id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    static constexpr UINT kRunEnded = WM_APP + 1;

    void Ask(bool closing);
    void Ended();
    void Conclude(const BackgroundRun::Outcome& outcome, bool closing);
    void ShowProgress();
    void UpdateProgress();
    void RequestStop();
    void DropProgress();
    void Dropped(HDROP drop);
    // Whether the user is in this window or one of its dialogs.
    bool InView() const;

    BackgroundRun run_;
    desktop::Task task_ = desktop::Task::Split;
    std::vector<HWND> held_;
    struct DropBox {
        HWND box;
        std::function<std::string(const std::string&)> fit;
    };
    std::vector<DropBox> dropBoxes_;
    ProgressDialog* progress_ = nullptr;
    bool progressDue_ = false;
    desktop::PhaseRate rate_;
    desktop::ProgressBar bar_;
    bool questionOpen_ = false;
    bool endedDuringQuestion_ = false;
    BackgroundRun::Outcome pending_{};
    bool closeWhenStopped_ = false;
    std::int64_t startMs_ = 0;
};

}  // namespace quorvel::win32
