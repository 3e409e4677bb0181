#pragma once
// Stand-ins for the platform's file dialog and message box, so the windows
// can be driven and checked without anyone clicking.

#include "file_dialog.h"
#include "message_box.h"
#include "window_services.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Plays back the user's answers in order: a name chosen, or nothing (Cancel).
struct DialogScript {
    struct Call {
        QString filter;
        int filterIndex;
        bool save;
        QString initDir;
        // The file the dialog was opened with, selected where it is.
        QString fileName;
    };
    QVector<std::optional<QString>> answers;
    QVector<Call> calls;
    int dialogsMade = 0;
};

class ScriptedFileDialog : public FileDialog {
public:
    explicit ScriptedFileDialog(std::shared_ptr<DialogScript> script) : script_(std::move(script)) {}
    bool ShowOpen(QWidget*) override { return answer(false); }
    bool ShowSave(QWidget*) override { return answer(true); }

private:
    bool answer(bool save)
    {
        script_->calls.push_back({Filter, FilterIndex, save, InitDir, FileName});
        if (script_->answers.isEmpty()) return false;
        const auto answer = script_->answers.takeFirst();
        if (answer) FileName = *answer;
        return answer.has_value();
    }
    std::shared_ptr<DialogScript> script_;
};

class RecordingMessageBox : public MessageBox {
public:
    void Show(QWidget*, const QString& text) override
    {
        texts << text;
        // What else was on screen as the box opened.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("QProgressDialog")) ++progressShownBeside;
    }
    // Answers with `answerYes` as soon as the event loop runs, unless
    // `holdQuestions` keeps the question open for the test to answer.
    QObject* Ask(QWidget*, const QString& question, std::function<void(bool)> answered) override
    {
        questions << question;
        return Open(std::move(answered));
    }
    // An offer is an outcome shown (in `texts`) and a question answered the
    // same way, true for its action.
    QObject* Offer(QWidget*, const QString& text, const QString& action, std::function<void(bool)> answered) override
    {
        texts << text;
        offers << action;
        return Open(std::move(answered));
    }
    QObject* Open(std::function<void(bool)> answered)
    {
        delete openQuestion_;
        openQuestion_ = new QObject;
        answered_ = std::move(answered);
        if (!holdQuestions) QTimer::singleShot(0, openQuestion_.data(), [this] { Answer(answerYes); });
        return openQuestion_;
    }
    bool QuestionOpen() const { return !openQuestion_.isNull(); }
    // As the user answers the open question.
    void Answer(bool yes)
    {
        if (!openQuestion_) return;
        delete openQuestion_;
        auto answered = std::move(answered_);
        answered(yes);
    }
    ~RecordingMessageBox() override { delete openQuestion_; }

    QStringList texts;
    int progressShownBeside = 0;
    QStringList questions;
    // The action of each offer made.
    QStringList offers;
    bool answerYes = false;
    bool holdQuestions = false;

private:
    QPointer<QObject> openQuestion_;
    std::function<void(bool)> answered_;
};

struct RecordingNotifier : Notifier {
    void Notify(const QString& summary, const QString& body) override { notes << summary + ": " + body; }
    QStringList notes;
};

// A split, glue or repair that runs until it is told to stop, or to end with
// `outcome`, reporting progress all the while; for closing and stopping
// windows at any moment of a run without writing gigabytes.
struct HeldRun {
    std::atomic<bool> release{false};
    std::atomic<bool> outcome{true};
    std::atomic<int> started{0};

    bool Run(std::string& failure, const quorvel::Progress& progress)
    {
        ++started;
        for (std::uint64_t done = 0;; ++done) {
            if (!progress(done % 100, 100)) {
                failure = "Stopped";
                return false;
            }
            if (release.exchange(false)) {
                if (!outcome) failure = "Held run failed";
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Both window kinds run it in place of the core; the windows share in
    // keeping it, since a window can outlive a failed test's locals.
    static void UseFor(const std::shared_ptr<HeldRun>& held, WindowServices& services)
    {
        services.split = [held](const std::string&, std::string& failure, quorvel::Module1::SplitReport&,
                                const quorvel::Progress& progress) { return held->Run(failure, progress); };
        services.glue = [held](const std::string&, const std::string&, std::string& failure,
                               quorvel::Module1::GlueReport&,
                               const quorvel::Progress& progress) { return held->Run(failure, progress); };
        services.repair = [held](const std::string&, std::string& failure, const quorvel::Progress& progress) {
            return held->Run(failure, progress);
        };
    }
};

struct StandIns {
    std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();
    std::shared_ptr<RecordingMessageBox> messages = std::make_shared<RecordingMessageBox>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    // When set, the windows run this instead of the core.
    std::shared_ptr<HeldRun> held;

    WindowServices services() const
    {
        WindowServices services;
        auto script = dialogs;
        services.newFileDialog = [script] {
            ++script->dialogsMade;
            return std::make_unique<ScriptedFileDialog>(script);
        };
        services.messageBox = messages;
        services.notifier = notifier;
        services.split = WindowServices::CoreSplit();
        services.glue = WindowServices::CoreGlue();
        services.repair = WindowServices::CoreRepair();
        if (held) HeldRun::UseFor(held, services);
        return services;
    }
};

// One tick of `timer`, at once: a test says what a tick does without
// waiting on the clock.
inline void Tick(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

// The delay before a run's progress dialog shows, passed at once: the
// dialog shows now, unless something holds it back.
inline void PassProgressDelay(QWidget* window)
{
    auto* delay = window->findChild<QTimer*>(QStringLiteral("progressDelay"));
    if (!delay) return;
    delay->stop();
    Tick(delay);
}

// A clock for the windows that moves only when the test moves it, so that a
// run is as long as the test says without waiting for it.
struct TestClock {
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(0);
    std::function<qint64()> Ms() const
    {
        return [now = now] { return now->load(); };
    }
    void Advance(qint64 ms) const { *now += ms; }
};

// Every empty path box of `window` names a file that is not there, so that
// a run stood in for (HeldRun) starts where an empty box would be refused.
inline void NamePathBoxes(QWidget* window)
{
    for (auto* box : window->findChildren<QLineEdit*>())
        if (box->text().isEmpty()) box->setText(QStringLiteral("/nowhere/held-run-%1").arg(box->objectName()));
}

// The one top-level window with this object name, if it is open.
inline QWidget* OpenWindow(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) return widget;
    return nullptr;
}
