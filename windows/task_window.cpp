/*
 * Lets a close during a run happen in two steps: closeEvent asks, then requests a stop, and
 * ShowOutcome closes the window afterwards.
 */
#include "task_window.h"

#include "background_operation.h"

#include <QCloseEvent>

TaskWindow::TaskWindow(WindowServices services, QString runningQuestion)
    : services_(std::move(services)), operation_(new BackgroundOperation(this)),
      runningQuestion_(std::move(runningQuestion))
{
}

void TaskWindow::ShowOutcome(bool done, const QString& successText, const QString& failureText)
{
    // complete() clears the thread before it emits finished, so by then closeEvent lets this close
    // through.
    if (closeWhenStopped_) {
        close();
        return;
    }
    services_.messageBox->Show(this, done ? successText : FitForMessageBox(failureText));
}

void TaskWindow::closeEvent(QCloseEvent* event)
{
    // The run's thread works for this window, so the window outlives it.
    if (operation_->isRunning()) {
        event->ignore();
        // Once the user has agreed, further close attempts are ignored without asking again.
        if (!closeWhenStopped_ && services_.messageBox->Ask(this, runningQuestion_)) {
            closeWhenStopped_ = true;
            operation_->requestStop();
        }
        return;
    }
    BackgroundWindow::closeEvent(event);
}
