#pragma once
// Runs a split or a glue off the window thread. While it runs, the window
// takes no input but keeps painting and can still be closed; from the click
// a busy cursor shows, and after half a second a progress dialog shows how
// far it is, how fast and how long is left, and offers Cancel, which asks
// the operation to stop. Closing the dialog is closing the window: it only
// reports `closeRequested`. The dialog is gone before `finished` is emitted,
// on the window thread.

#include "progress.h"

#include <QElapsedTimer>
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
    static constexpr int kProgressDelayMs = 500;
    void setProgressDelay(int ms) { progressDelay_.setInterval(ms); }

    void start(const QString& label, Job job);
    // Asks the run to stop, as Cancel does.
    void requestStop();

    // "412 MB of 1.0 GB, 850 MB/s, 1 s left", with no-break spaces between
    // numbers and units.
    static QString ProgressText(std::uint64_t done, std::uint64_t total, double seconds);
    // "Writing: 412 MB of 1.0 GB, ...", "Checking the pieces: 12 of 40 pieces";
    // `seconds` counts from the phase's start. Never more done than total.
    static QString PhaseText(quorvel::Phase phase, std::uint64_t done, std::uint64_t total, double seconds);
    static QString PhaseName(quorvel::Phase phase);
    // Where the one bar for the whole run stands, in percent: each phase
    // moves it from where the last one left it towards the phase's own
    // mark; removing what was written moves it back towards 0.
    struct Bar {
        int value = 0;
        int phaseStart = 0;
        int phase = -1;
        int Move(quorvel::Phase phase, std::uint64_t done, std::uint64_t total);
    };

    // Stops every run in the program and waits for each to clean up after
    // itself, with no outcome shown: for a stop signal, as the program ends.
    static void AbandonAll();

signals:
    void finished(bool done, const QString& failureText);
    // The user closed the progress dialog (the window manager's close, Alt+F4).
    void closeRequested();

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
    QElapsedTimer clock_;
    bool busyCursor_ = false;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<int> phase_{0};
    Bar bar_;
    int shownPhase_ = -1;
    QElapsedTimer phaseClock_;
    std::atomic<bool> stopRequested_{false};
    bool result_ = false;
    bool progressHeld_ = false;
    bool progressDue_ = false;
    quint64 runNumber_ = 0;
    qint64 lastRunMs_ = 0;
    bool endedInView_ = false;
    std::string failureText_;
};
