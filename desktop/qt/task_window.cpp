#include "task_window.h"

#include "background_operation.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

TaskWindow::TaskWindow(WindowServices services, QString runningQuestion)
    : services_(std::move(services)), operation_(new BackgroundOperation(this)),
      runningQuestion_(std::move(runningQuestion))
{
    operation_->setProgressDelay(services_.progressDelayMs);
    connect(operation_, &BackgroundOperation::closeRequested, this, &TaskWindow::askToStop);
    // Ctrl+W closes, as the close box does: during a run, by asking first.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

void TaskWindow::PressOnEnter(QLineEdit* box, QPushButton* button)
{
    connect(box, &QLineEdit::returnPressed, button, &QPushButton::click);
}

bool TaskWindow::ShowOutcome(bool done, const QString& successText, const QString& failureText, Offer offer)
{
    // The run ended while the user was being asked whether to stop it: they
    // wanted the window closed, and there is nothing left to stop.
    if (question_) {
        delete question_;
        operation_->holdProgress(false);
        closeWhenStopped_ = true;
    }
    if (closeWhenStopped_) {
        closeWhenStopped_ = false;
        close();
        return false;
    }
    // On success the text is a note to add, if any (see WindowServices).
    QString text = !done                   ? FitForMessageBox(failureText)
                   : failureText.isEmpty() ? successText
                                           : successText + QStringLiteral("\n\n") + FitForMessageBox(failureText);
    if (done && !offer.action.isEmpty()) text += QStringLiteral("\n\n") + offer.text;
    // One place for every text of the core the windows show.
    text = KeepUnitsWithNumbers(text);
    if (services_.notifier && operation_->lastRunMs() > services_.longRunMs && !operation_->endedInView())
        services_.notifier->Notify(windowTitle(), text);
    if (done && !offer.action.isEmpty())
        services_.messageBox->Offer(this, text, offer.action, std::move(offer.answered));
    else
        services_.messageBox->Show(this, text);
    return true;
}

void TaskWindow::closeEvent(QCloseEvent* event)
{
    // The run's thread works for this window, so the window outlives it.
    if (operation_->isRunning()) {
        event->ignore();
        askToStop();
        return;
    }
    BackgroundWindow::closeEvent(event);
}

void TaskWindow::askToStop()
{
    // Asked already: the open question, or a yes whose stop is under way.
    if (question_ || closeWhenStopped_ || !operation_->isRunning()) return;
    operation_->holdProgress(true);
    const quint64 run = operation_->runNumber();
    QPointer<TaskWindow> window(this);
    question_ = services_.messageBox->Ask(this, runningQuestion_, [window, run](bool stop) {
        if (window) window->answered(run, stop);
    });
}

void TaskWindow::answered(quint64 run, bool stop)
{
    question_ = nullptr;
    // An answer counts only for the run it was asked about.
    if (run != operation_->runNumber() || !operation_->isRunning()) return;
    operation_->holdProgress(false);
    if (stop) {
        closeWhenStopped_ = true;
        operation_->requestStop();
    }
}
