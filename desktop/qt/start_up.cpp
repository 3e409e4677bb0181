/*
 * Turns the command line into a request for one window, then opens that window.
 * ParseStartArguments settles which window and file are meant, looking at the file's kind when no
 * option chose; the caller has to check the request's error before passing it to OpenFirstWindow,
 * which does not look at it. Opening only fills in the path and starts no work.
 */
#include "start_up.h"

#include "frmGlue.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "set_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>

const char* const kProgramUsage = "Usage: quorvel [--split | --glue] [FILE]\n"
                                  "  or:  quorvel --help | --version\n"
                                  "Cut a large file into numbered pieces and glue them back together, in windows.\n"
                                  "\n"
                                  "Without arguments the splash window opens, then the choice of split or glue.\n"
                                  "A file of a set (its template FILE.tem, its checksum file FILE.sha256 or\n"
                                  "any of its recovery files FILE.rec000, ...) opens the glue window with it\n"
                                  "as the template; any other FILE opens the split window with FILE filled in.\n"
                                  "Nothing starts until the button is pressed.\n"
                                  "\n"
                                  "      --split     open the split window\n"
                                  "      --glue      open the glue window\n"
                                  "      --help      display this help and exit\n"
                                  "      --version   output version information and exit\n";

// Reads every word even after an error, so the last error found is the one reported, and of
// --split and --glue the later wins. After "--" each word is taken as a file, which lets a name
// such as "--glue" be opened; a lone "-" counts as a file too.
StartRequest ParseStartArguments(const QStringList& arguments)
{
    StartRequest request;
    bool optionsEnded = false;
    for (const QString& word : arguments) {
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && word == QLatin1String("--split")) {
            request.window = StartRequest::Window::Split;
        } else if (!optionsEnded && word == QLatin1String("--glue")) {
            request.window = StartRequest::Window::Glue;
        } else if (!optionsEnded && word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            request.error = QStringLiteral("'%1' is not an option of quorvel").arg(word);
        } else if (request.path.isNull()) {
            request.path = word;
        } else {
            request.error = QStringLiteral("quorvel opens one file at a time");
        }
    }
    // An explicit option keeps its window: "--split a.tem" stays with the split window, while
    // "a.tem" alone is identified as a file of a set and goes to glue.
    if (!request.path.isNull() && request.window == StartRequest::Window::Splash)
        request.window =
            quorvel::IdentifySetFile(QFile::encodeName(request.path).toStdString()).kind != quorvel::SetFile::Kind::None
                ? StartRequest::Window::Glue
                : StartRequest::Window::Split;
    return request;
}

QWidget* OpenFirstWindow(const StartRequest& request, const WindowServices& services)
{
    switch (request.window) {
    case StartRequest::Window::Split: {
        auto* window = new frmSplit(services);
        // With --split and no file the path is null, which leaves the box empty.
        window->txtSplit->setText(request.path);
        window->show();
        return window;
    }
    case StartRequest::Window::Glue: {
        auto* window = new frmGlue(services);
        window->FillFromTemplate(request.path);
        window->show();
        return window;
    }
    case StartRequest::Window::Splash:
        break;
    }
    // The splash deletes itself on close, so the returned pointer is good only while the window is
    // open.
    auto* splash = new frmSplash(services);
    // A splash screen does not count as a window for quitting on the last
    // window closed, so its dismissal ends the program explicitly.
    QObject::connect(splash, &frmSplash::dismissed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    splash->show();
    return splash;
}
