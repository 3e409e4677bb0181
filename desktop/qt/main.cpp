// Quorvel: opens the splash window (or, for a file given, the window for
// it); the program ends when its last window closes, or on SIGINT, SIGTERM
// or SIGHUP, which stop a run in progress the way Cancel does before the
// program ends.

#include "background_operation.h"
#include "start_up.h"
#include "stop_signals.h"
#include "window_services.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // These need no display, so they are answered before Qt looks for one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kProgramUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("quorvel (Quorvel) " QUORVEL_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }

    // Before QApplication, which starts threads of its own.
    quorvel::StopSignals stopSignals;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // Wayland finds the window's icon through the desktop entry's name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmora.Quorvel"));

    const StartRequest request = ParseStartArguments(QApplication::arguments().mid(1));
    if (!request.error.isEmpty()) {
        std::fprintf(stderr, "quorvel: %s\nTry 'quorvel --help' for more information.\n", qPrintable(request.error));
        return 2;
    }

    // A stop signal ends the program at once, even from inside a message
    // box's own loop: the runs stop and clean up, then the signal ends it.
    QSocketNotifier signalNotifier(stopSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        if (const int signal = stopSignals.Received()) {
            BackgroundOperation::AbandonAll();
            quorvel::StopSignals::EndAs(signal);
        }
    });

    OpenFirstWindow(request, WindowServices::Platform());
    const int status = app.exec();
    return status;
}
