#include "task_window.h"

#include "outcome_text.h"

#include "wide.h"

#include <commctrl.h>
#include <shellapi.h>

namespace quorvel::win32 {

namespace design = desktop::design;

TaskWindow::TaskWindow(Program& program, const design::Window& design)
    : Window(program, design,
             {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME, WS_EX_APPWINDOW, true}),
      run_(hwnd(), kRunEnded)
{
}

void TaskWindow::Start(desktop::Task task, BackgroundRun::Job job)
{
    if (run_.Running()) return;
    task_ = task;
    rate_ = {};
    bar_ = {};
    progressDue_ = false;
    for (HWND control : held_) EnableWindow(control, FALSE);
    startMs_ = services().clockMs();
    run_.Start(std::move(job));
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    services().timers->Start(hwnd(), kProgressDelayTimer, design::kProgressDelayMs);
    // From the start, so that each phase's rate counts from its own start
    // even before the dialog shows.
    services().timers->Start(hwnd(), kProgressPollTimer, design::kProgressPollMs);
}

void TaskWindow::AcceptDrops(HWND box, std::function<std::string(const std::string&)> fit)
{
    DragAcceptFiles(hwnd(), TRUE);
    dropBoxes_.push_back({box, std::move(fit)});
}

void TaskWindow::Dropped(HDROP drop)
{
    POINT at;
    DragQueryPoint(drop, &at);
    std::wstring file(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
    file.resize(DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size())));
    DragFinish(drop);
    const HWND under = ChildWindowFromPointEx(hwnd(), at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    for (const DropBox& target : dropBoxes_) {
        if (target.box != under || !IsWindowEnabled(target.box) || file.empty()) continue;
        const std::string path = Utf8Text(file);
        SetText(target.box, target.fit ? target.fit(path) : path);
        SetFocus(target.box);
    }
}

void TaskWindow::ShowOutcome(const std::string& text)
{
    services().messages->Show(hwnd(), desktop::OutcomeShown(text));
}

void TaskWindow::OnClose()
{
    // The run's thread works for this window, so the window outlives it.
    if (run_.Running()) {
        Ask(true);
        return;
    }
    DestroyWindow(hwnd());
}

void TaskWindow::OnTimer(UINT_PTR id)
{
    if (id == kProgressDelayTimer) {
        services().timers->Stop(hwnd(), kProgressDelayTimer);
        if (run_.Running()) ShowProgress();
    } else if (id == kProgressPollTimer) {
        UpdateProgress();
    }
}

bool TaskWindow::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result)
{
    if (message == kRunEnded && wParam == run_.Number() && run_.Running()) {
        Ended();
        result = TRUE;
        return true;
    }
    if (message == WM_DROPFILES) {
        Dropped(reinterpret_cast<HDROP>(wParam));
        result = TRUE;
        return true;
    }
    if (message == WM_SETCURSOR && run_.Running() && !progress_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetWindowLongPtrW(hwnd(), DWLP_MSGRESULT, TRUE);
        result = TRUE;
        return true;
    }
    return false;
}

void TaskWindow::ShowProgress()
{
    progressDue_ = true;
    if (questionOpen_) return;
    if (!progress_) {
        ProgressDialog::Events events;
        events.cancel = [this] { RequestStop(); };
        events.escape = [this] { Ask(false); };
        events.closeWindow = [this] { Ask(true); };
        progress_ = &program().Open<ProgressDialog>(hwnd(), std::move(events));
    }
    UpdateProgress();
    progress_->ShowBeside();
}

void TaskWindow::UpdateProgress()
{
    const BackgroundRun::Now now = run_.Progress();
    rate_.Report(now.phase, now.done, services().clockMs());
    if (!progress_ || questionOpen_) return;
    const int percent = bar_.Move(now.phase, now.done, now.total);
    // After Cancel, only the removal of what was written has news to tell.
    if (run_.StopRequested() && now.phase != Phase::Removing) {
        SendMessageW(progress_->prgBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
        return;
    }
    const std::string heading = run_.StopRequested() ? desktop::kStopping : desktop::RunningHeading(task_);
    progress_->Update(heading + "\n" + desktop::PhaseText(task_, now.phase, now.done, now.total, rate_.PerSecond()),
                      percent);
}

void TaskWindow::RequestStop()
{
    run_.RequestStop();
    if (progress_) progress_->Stopping(desktop::kStopping);
}

void TaskWindow::Ask(bool closing)
{
    // Asked already: the open question, or a yes whose stop is under way.
    if (questionOpen_ || closeWhenStopped_ || !run_.Running()) return;
    questionOpen_ = true;
    // The question takes the keyboard; the progress dialog keeps out of
    // its way until it is answered.
    if (progress_) ShowWindow(progress_->hwnd(), SW_HIDE);
    const std::uint64_t run = run_.Number();
    const bool stop =
        services().messages->Ask(hwnd(), closing ? desktop::CloseQuestion(task_) : desktop::StopQuestion(task_));
    questionOpen_ = false;
    if (endedDuringQuestion_) {
        // Nothing is left to stop; if the window was being closed, it
        // closes.
        endedDuringQuestion_ = false;
        Conclude(pending_, closing);
        return;
    }
    if (progress_) {
        UpdateProgress();
        ShowWindow(progress_->hwnd(), SW_SHOWNA);
    }
    if (stop && run == run_.Number() && run_.Running()) {
        closeWhenStopped_ = closing;
        RequestStop();
    }
}

void TaskWindow::DropProgress()
{
    services().timers->Stop(hwnd(), kProgressDelayTimer);
    services().timers->Stop(hwnd(), kProgressPollTimer);
    // Gone before the outcome's message box opens, not frozen beside it.
    if (progress_) DestroyWindow(progress_->hwnd());
    progress_ = nullptr;
    progressDue_ = false;
}

void TaskWindow::Ended()
{
    const BackgroundRun::Outcome outcome = run_.Finish();
    // Asked before the progress dialog goes, which may hand the
    // foreground elsewhere.
    if (services().callAttention && services().clockMs() - startMs_ > design::kLongRunMs && !InView())
        services().callAttention(hwnd());
    DropProgress();
    for (HWND control : held_) EnableWindow(control, TRUE);
    if (questionOpen_) {
        endedDuringQuestion_ = true;
        pending_ = outcome;
        services().messages->TakeBack();
        return;
    }
    Conclude(outcome, closeWhenStopped_);
}

bool TaskWindow::InView() const
{
    for (HWND window = services().foreground(); window; window = GetWindow(window, GW_OWNER))
        if (window == hwnd()) return true;
    return false;
}

void TaskWindow::Conclude(const BackgroundRun::Outcome& outcome, bool closing)
{
    closeWhenStopped_ = false;
    if (closing) {
        // Deletes this window: nothing of it may be touched after.
        DestroyWindow(hwnd());
        return;
    }
    OnRunEnded(outcome.done, outcome.text);
}

}  // namespace quorvel::win32
