#pragma once
// A window that runs a split or a glue: the run itself, off the window
// thread; its outcome in a message box, and a desktop notification as well
// when a long run ends while the user is in another window; and closing
// while it runs, from the close box, the window manager or the progress
// dialog, which asks whether to stop and, on yes, stops it as Cancel does
// and closes; Escape on the progress dialog asks too, and only stops.

#include "background_window.h"
#include "outcome_words.h"
#include "window_services.h"

#include <QPointer>

#include <functional>

class BackgroundOperation;
class QLineEdit;
class QPushButton;

class TaskWindow : public BackgroundWindow {
    Q_OBJECT
protected:
    // `task` is what a run of the window does, until setRunningTask says
    // otherwise.
    TaskWindow(WindowServices services, quorvel::desktop::Task task);

    BackgroundOperation* operation() const { return operation_; }
    const WindowServices& services() const { return services_; }

    // What to offer beside a success: the text after the outcome, the
    // button that takes the offer, and what to do with the answer (true
    // for the offer, false for No).
    struct Offer {
        QString text;
        QString action;
        std::function<void(bool)> answered;
    };

    // The outcome's text (the behaviour layer's, or the failure), its lists
    // fitted and each number kept with its unit, unless the window was
    // closed during the run, in which case it now closes instead and this
    // returns false. With an `offer`, a success comes with it, in a box
    // that does not wait for its answer.
    bool ShowOutcome(bool done, const QString& text, Offer offer = {});

    // What the run about to start does, for the questions asked during it.
    void setRunningTask(quorvel::desktop::Task task) { task_ = task; }
    quorvel::desktop::Task runningTask() const { return task_; }
    // The heading of the progress dialog for it.
    QString RunningHeading() const;

    void closeEvent(QCloseEvent* event) override;

    // Enter in `box` presses `button`, as in a dialog with a default button.
    void PressOnEnter(QLineEdit* box, QPushButton* button);

private slots:
    void askToStop() { ask(true); }
    void askOnlyToStop() { ask(false); }

private:
    // `closing`: the window closes once the run stops.
    void ask(bool closing);
    void answered(quint64 run, bool stop, bool closing);

    WindowServices services_;
    BackgroundOperation* operation_;
    quorvel::desktop::Task task_;
    // The open question about the run, if any.
    QPointer<QObject> question_;
    bool questionCloses_ = false;
    bool closeWhenStopped_ = false;
};
