// Quorvel: opens the splash window and nothing else; the program ends when
// its last window closes, or on SIGINT, SIGTERM or SIGHUP, which stop a run
// in progress the way Cancel does before the program ends.

#include "background_operation.h"
#include "frmSplash.h"
#include "stop_signals.h"
#include "window_services.h"

#include <QApplication>
#include <QSocketNotifier>

int main(int argc, char** argv)
{
    // Before QApplication, which starts threads of its own.
    quorvel::StopSignals stopSignals;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));

    int stopSignal = 0;
    QSocketNotifier signalNotifier(stopSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        stopSignal = stopSignals.Received();
        if (stopSignal) QCoreApplication::quit();
    });

    auto* splash = new frmSplash(WindowServices::Platform());
    // A splash screen does not count as a window for quitting on the last
    // window closed, so its dismissal ends the program explicitly.
    QObject::connect(splash, &frmSplash::dismissed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    splash->show();
    const int status = app.exec();
    if (stopSignal) {
        BackgroundOperation::AbandonAll();
        quorvel::StopSignals::EndAs(stopSignal);
    }
    return status;
}
