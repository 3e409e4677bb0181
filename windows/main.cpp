// Quorvel: opens the splash window and nothing else; the program ends when
// its last window closes.

#include "frmSplash.h"
#include "window_services.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));

    auto* splash = new frmSplash(WindowServices::Platform());
    // A splash screen does not count as a window for quitting on the last
    // window closed, so its dismissal ends the program explicitly.
    QObject::connect(splash, &frmSplash::dismissed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    splash->show();
    return app.exec();
}
