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

    // The success text (with the note the run left in `failureText`, if
    // any) or the failure, unless the window was closed during the run, in
    // which case it now closes instead.
    void ShowOutcome(bool done, const QString& successText, const QString& failureText);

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
