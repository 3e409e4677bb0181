#pragma once
// Runs a split or a glue off the window thread. While it runs, the window
// takes no input but keeps painting; from the click a busy cursor shows,
// and after half a second a window-modal progress dialog shows how far it
// is, how fast and how long is left, and offers Cancel, which asks the
// operation to stop. The dialog is gone before `finished` is emitted, on the
// window thread.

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
    // How long a run must last before the progress dialog appears.
    static constexpr int kProgressDelayMs = 500;

    void start(const QString& label, Job job);
    // Asks the run to stop, as Cancel does.
    void requestStop();

    // "412 MB of 1.0 GB, 850 MB/s, 1 s left"
    static QString ProgressText(std::uint64_t done, std::uint64_t total, double seconds);

    // Stops every run in the program and waits for each to clean up after
    // itself, with no outcome shown: for a stop signal, as the program ends.
    static void AbandonAll();

signals:
    void finished(bool done, const QString& failureText);

private slots:
    void showProgress();
    void updateProgress();
    void complete();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void abandon();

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
    std::atomic<bool> stopRequested_{false};
    bool result_ = false;
    std::string failureText_;
};
