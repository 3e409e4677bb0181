#pragma once
// A window that runs a split or a glue: the run itself, off the window
// thread; its outcome in a message box, and a desktop notification as well
// when a long run ends while the user is in another window; and closing
// while it runs, from the close box, the window manager or the progress
// dialog, which asks whether to stop and, on yes, stops it as Cancel does
// and closes.

#include "background_window.h"
#include "window_services.h"

#include <QPointer>

#include <functional>

class BackgroundOperation;
class QLineEdit;
class QPushButton;

class TaskWindow : public BackgroundWindow {
    Q_OBJECT
protected:
    // `runningQuestion` is asked when the window is closed during a run.
    TaskWindow(WindowServices services, QString runningQuestion);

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

    // The success text (with the note the run left in `failureText`, if
    // any) or the failure, with a no-break space between each number and
    // its unit, unless the window was closed during the run, in which case
    // it now closes instead and this returns false. With an `offer`, a
    // success comes with it, in a box that does not wait for its answer.
    bool ShowOutcome(bool done, const QString& successText, const QString& failureText, Offer offer = {});

    // Asked when the window is closed during the run about to start.
    void setRunningQuestion(const QString& question) { runningQuestion_ = question; }

    void closeEvent(QCloseEvent* event) override;

    // Enter in `box` presses `button`, as in a dialog with a default button.
    void PressOnEnter(QLineEdit* box, QPushButton* button);

private slots:
    void askToStop();

private:
    void answered(quint64 run, bool stop);

    WindowServices services_;
    BackgroundOperation* operation_;
    QString runningQuestion_;
    // The open question about the run, if any.
    QPointer<QObject> question_;
    bool closeWhenStopped_ = false;
};
