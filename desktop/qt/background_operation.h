#pragma once
// Runs a split or a glue off the window thread. While it runs, the window
// takes no input but keeps painting and can still be closed; from the click
// a busy cursor shows, and after half a second a progress dialog shows how
// far it is, how fast and how long is left, and offers Cancel, which asks
// the operation to stop. Closing the dialog is closing the window (its
// close box, Alt+F4, Ctrl+W): it only reports `closeRequested`; Escape only
// reports `stopAsked`, so that the window asks first either way. The dialog
// is gone before `finished` is emitted, on the window thread. What it says
// is the behaviour layer's (progress_words.h).

#include "progress.h"
#include "progress_words.h"
#include "window_design.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class QProgressDialog;
class QThread;
class QWidget;

class BackgroundOperation : public QObject {
    Q_OBJECT
public:
    using Job = std::function<bool(std::string& failureText, const quorvel::Progress& progress)>;

    explicit BackgroundOperation(QWidget* window);
    ~BackgroundOperation() override;

    bool isRunning() const { return thread_ != nullptr; }
    // Counts the runs started, so that a question asked during one run is
    // never taken as an answer about the next.
    quint64 runNumber() const { return runNumber_; }
    // How long the last run took, once it has ended.
    qint64 lastRunMs() const { return lastRunMs_; }
    // Whether, as the last run ended, the user was in the window or one of
    // its dialogs (the progress dialog, a question).
    bool endedInView() const { return endedInView_; }
    // While held, the progress dialog stays out of sight, so that a question
    // about the run keeps the keyboard; it shows again when released.
    void holdProgress(bool held);
    // How long a run must last before the progress dialog appears.
    static constexpr int kProgressDelayMs = quorvel::desktop::design::kProgressDelayMs;
    void setProgressDelay(int ms) { progressDelay_.setInterval(ms); }
    // The clock rates and the length of a run are measured by, in
    // milliseconds; a steady one unless given.
    void setClock(std::function<qint64()> clockMs);

    // `label` heads the dialog; `task` words its phases.
    void start(const QString& label, quorvel::desktop::Task task, Job job);
    // Asks the run to stop, as Cancel does.
    void requestStop();

    // Stops every run in the program and waits for each to clean up after
    // itself, with no outcome shown: for a stop signal, as the program ends.
    static void AbandonAll();

signals:
    void finished(bool done, const QString& failureText);
    // The user closed the progress dialog (the window manager's close,
    // Alt+F4, Ctrl+W).
    void closeRequested();
    // The user pressed Escape on the progress dialog.
    void stopAsked();

private slots:
    void showProgress();
    void updateProgress();
    void complete();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void abandon();
    void placeDialog();

    QWidget* window_;
    QPointer<QProgressDialog> dialog_;
    QThread* thread_ = nullptr;
    QTimer progressDelay_;
    QTimer progressPoll_;
    QString label_;
    quorvel::desktop::Task task_ = quorvel::desktop::Task::Split;
    // Runs and rates are timed by this clock; the run started at startMs_.
    std::function<qint64()> clockMs_;
    qint64 startMs_ = 0;
    bool busyCursor_ = false;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<int> phase_{0};
    quorvel::desktop::ProgressBar bar_;
    quorvel::desktop::PhaseRate rate_;
    std::atomic<bool> stopRequested_{false};
    bool result_ = false;
    bool progressHeld_ = false;
    bool progressDue_ = false;
    quint64 runNumber_ = 0;
    qint64 lastRunMs_ = 0;
    bool endedInView_ = false;
    std::string failureText_;
};
