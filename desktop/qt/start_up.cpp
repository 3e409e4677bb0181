/*
 * Turns the command line into a StartRequest, and the request into the first window on screen.
 * ParseStartArguments leaves the decision to the behaviour layer's parser of the same name and
 * only converts text on the way in and out. OpenFirstWindow then switches on the window chosen. It
 * does not look at `error`, so a caller has to test that between the two calls, as main does.
 */
#include "start_up.h"

#include "frmGlue.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "start_request.h"
#include "words.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>

// Printed as it stands by fputs, which adds no newline, so the last line carries its own.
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

StartRequest ParseStartArguments(const QStringList& arguments)
{
    // Words go in as file-name bytes, since any of them may be a path; PathText reverses that
    // below, while the error is UTF-8 text.
    std::vector<std::string> words;
    for (const QString& word : arguments) words.push_back(PathBytes(word));
    const quorvel::desktop::StartRequest asked = quorvel::desktop::ParseStartArguments(words);
    StartRequest request;
    request.window = asked.window;
    // Otherwise the path stays empty, and the split or glue window is handed an empty string.
    if (asked.hasPath) request.path = PathText(asked.path);
    request.error = Words(asked.error);
    return request;
}

QWidget* OpenFirstWindow(const StartRequest& request, const WindowServices& services)
{
    switch (request.window) {
    case StartRequest::Window::Split: {
        auto* window = new frmSplit(services);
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
    // The connection is queued, so quit runs from the event loop after the code that emitted
    // `dismissed` has returned.
    auto* splash = new frmSplash(services);
    // A splash screen does not count as a window for quitting on the last
    // window closed, so its dismissal ends the program explicitly.
    QObject::connect(splash, &frmSplash::dismissed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    splash->show();
    return splash;
}
