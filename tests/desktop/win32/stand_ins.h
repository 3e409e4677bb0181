#pragma once
// Stand-ins for the system's dialogs, message boxes and timers, and a
// program to open windows in, so the Win32 windows can be driven through
// messages in the test's own process and checked without anyone clicking.

#include "program.h"
#include "services.h"
#include "window.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::win32::testing {

// Plays back the user's choices in order: a name chosen, or Cancel.
struct DialogScript {
    struct Call {
        std::string filter;
        int filterIndex;
        bool save;
        std::string initDir;
        std::string fileName;
    };
    std::deque<std::optional<std::string>> answers;
    std::vector<Call> calls;
};

class ScriptedFileDialog : public FileDialog {
public:
    explicit ScriptedFileDialog(std::shared_ptr<DialogScript> script) : script_(std::move(script)) {}
    bool ShowOpen(HWND) override { return Answer(false); }
    bool ShowSave(HWND) override { return Answer(true); }

private:
    bool Answer(bool save)
    {
        script_->calls.push_back({Filter, FilterIndex, save, InitDir, FileName});
        if (script_->answers.empty()) return false;
        const std::optional<std::string> answer = script_->answers.front();
        script_->answers.pop_front();
        if (!answer) return false;
        FileName = *answer;
        return true;
    }
    std::shared_ptr<DialogScript> script_;
};

// Records what each box said; answers questions from a list (No when it
// runs out), and can act while a question is open, as a run ending then.
class ScriptedMessages : public MessageBoxes {
public:
    void Show(HWND, const std::string& text) override { shown.push_back(text); }
    bool Ask(HWND, const std::string& question) override { return Answer(question); }
    bool Offer(HWND, const std::string& text, const std::string& action) override
    {
        offers.push_back(action);
        return Answer(text);
    }
    void TakeBack() override { takenBack = true; }

    std::vector<std::string> shown;
    std::vector<std::string> asked;
    std::vector<std::string> offers;
    std::deque<bool> answers;
    std::function<void()> whileAsking;
    bool takenBack = false;

private:
    bool Answer(const std::string& text)
    {
        asked.push_back(text);
        takenBack = false;
        if (auto act = std::move(whileAsking)) {
            whileAsking = nullptr;
            act();
        }
        if (takenBack) return false;
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Timers that only say what runs; a test fires one by sending WM_TIMER.
class StandInTimers : public Timers {
public:
    void Start(HWND window, UINT_PTR id, UINT ms) override { running[{window, id}] = ms; }
    void Stop(HWND window, UINT_PTR id) override { running.erase({window, id}); }
    std::optional<UINT> Interval(HWND window, UINT_PTR id) const
    {
        const auto found = running.find({window, id});
        if (found == running.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::pair<HWND, UINT_PTR>, UINT> running;
};

// A run that holds until the test lets it go, saying how far it is.
class Gate {
public:
    void Open(bool result, std::string text = {})
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        result_ = result;
        text_ = std::move(text);
        changed_.notify_all();
    }
    // The job's side: reports one step, then waits for the gate or a stop.
    bool Pass(std::string& text, const Progress& progress)
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        while (!open_) {
            lock.unlock();
            const bool goOn = progress(1'000'000, 4'000'000, Phase::Copying);
            lock.lock();
            reported_ = true;
            changed_.notify_all();
            if (!goOn) {
                stopped_ = true;
                text = "stopped";
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        text = text_;
        return result_;
    }
    // Until the run has said how far it is.
    void AwaitReport()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return reported_ || open_; });
    }
    bool Stopped()
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool entered_ = false;
    bool reported_ = false;
    bool stopped_ = false;
    bool result_ = false;
    std::string text_;
};

struct StandIns {
    std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();
    std::shared_ptr<ScriptedMessages> messages = std::make_shared<ScriptedMessages>();
    std::shared_ptr<StandInTimers> timers = std::make_shared<StandInTimers>();
    // What the clock says, and the windows that called for attention.
    std::shared_ptr<std::int64_t> nowMs = std::make_shared<std::int64_t>(0);
    std::shared_ptr<std::vector<HWND>> attention = std::make_shared<std::vector<HWND>>();
    // The window the user is in; the system's own unless set.
    std::shared_ptr<std::function<HWND()>> foreground = std::make_shared<std::function<HWND()>>();

    // The core's own split, glue and repair, unless a test gives its own.
    Services services() const
    {
        Services services = Services::Platform();
        services.newFileDialog = [dialogs = dialogs] { return std::make_unique<ScriptedFileDialog>(dialogs); };
        services.messages = messages;
        services.timers = timers;
        services.clockMs = [now = nowMs] { return *now; };
        services.callAttention = [called = attention](HWND window) { called->push_back(window); };
        services.foreground = [user = foreground] { return *user ? (*user)() : GetForegroundWindow(); };
        return services;
    }
};

// Delivers what is waiting, as the program's loop does.
inline void Pump(Program& program)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) program.Deliver(message);
}

// Delivers messages until `done` holds (a run's end arriving); gives up
// after a long while so a fault fails the test rather than hanging it.
template <typename Done>
bool PumpUntil(Program& program, Done done)
{
    const ULONGLONG until = GetTickCount64() + 30'000;
    while (!done()) {
        if (GetTickCount64() > until) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Pump(program);
    }
    return true;
}

template <typename W>
W* Find(const Program& program)
{
    for (const auto& window : program.windows())
        if (auto* found = dynamic_cast<W*>(window.get())) return found;
    return nullptr;
}

inline SIZE ClientSize(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

}  // namespace quorvel::win32::testing
