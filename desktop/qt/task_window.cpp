#include "task_window.h"

#include "background_operation.h"
#include "outcome_text.h"
#include "words.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

TaskWindow::TaskWindow(WindowServices services, quorvel::desktop::Task task)
    : services_(std::move(services)), operation_(new BackgroundOperation(this)), task_(task)
{
    operation_->setProgressDelay(services_.progressDelayMs);
    operation_->setClock(services_.clockMs);
    connect(operation_, &BackgroundOperation::closeRequested, this, &TaskWindow::askToStop);
    connect(operation_, &BackgroundOperation::stopAsked, this, &TaskWindow::askOnlyToStop);
    // Ctrl+W closes, as the close box does: during a run, by asking first.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

void TaskWindow::PressOnEnter(QLineEdit* box, QPushButton* button)
{
    connect(box, &QLineEdit::returnPressed, button, &QPushButton::click);
}

QString TaskWindow::RunningHeading() const { return Words(quorvel::desktop::RunningHeading(task_)); }

bool TaskWindow::ShowOutcome(bool done, const QString& outcome, Offer offer)
{
    // The run ended while the user was being asked whether to stop it:
    // there is nothing left to stop, and if they were closing the window,
    // it closes.
    if (question_) {
        delete question_;
        operation_->holdProgress(false);
        closeWhenStopped_ = questionCloses_;
    }
    if (closeWhenStopped_) {
        closeWhenStopped_ = false;
        close();
        return false;
    }
    const QString shown = Words(quorvel::desktop::OutcomeShown(
        Utf8(outcome), done && !offer.action.isEmpty() ? Utf8(offer.text) : std::string()));
    if (services_.notifier && operation_->lastRunMs() > services_.longRunMs && !operation_->endedInView())
        services_.notifier->Notify(windowTitle(), shown);
    if (done && !offer.action.isEmpty())
        services_.messageBox->Offer(this, shown, offer.action, std::move(offer.answered));
    else
        services_.messageBox->Show(this, shown);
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

void TaskWindow::ask(bool closing)
{
    // Asked already: the open question, or a yes whose stop is under way.
    if (question_ || closeWhenStopped_ || !operation_->isRunning()) return;
    operation_->holdProgress(true);
    const quint64 run = operation_->runNumber();
    QPointer<TaskWindow> window(this);
    questionCloses_ = closing;
    const std::string question =
        closing ? quorvel::desktop::CloseQuestion(task_) : quorvel::desktop::StopQuestion(task_);
    question_ = services_.messageBox->Ask(this, Words(question), [window, run, closing](bool stop) {
        if (window) window->answered(run, stop, closing);
    });
}

void TaskWindow::answered(quint64 run, bool stop, bool closing)
{
    question_ = nullptr;
    // An answer counts only for the run it was asked about.
    if (run != operation_->runNumber() || !operation_->isRunning()) return;
    operation_->holdProgress(false);
    if (stop) {
        closeWhenStopped_ = closing;
        operation_->requestStop();
    }
}
