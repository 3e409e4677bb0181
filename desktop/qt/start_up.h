#pragma once
// How the program starts. Without arguments: the splash window, which leads
// to the choice. With a file of a set (a template, any case of .tem; the
// set's checksum file; a recovery file), as the core tells them: the glue
// window with it filled in; with any other file: the split window with it
// filled in. --split and --glue open those windows empty. Nothing starts
// work by itself.

#include "start_request.h"
#include "window_services.h"

#include <QString>
#include <QStringList>

class QWidget;

struct StartRequest {
    using Window = quorvel::desktop::StartRequest::Window;
    Window window = Window::Splash;
    QString path;
    // Set when the words make no request; says why.
    QString error;
};

// `arguments` without the program's name, as QApplication leaves them.
StartRequest ParseStartArguments(const QStringList& arguments);

// Shows the window asked for and returns it.
QWidget* OpenFirstWindow(const StartRequest& request, const WindowServices& services);

// What `quorvel --help` prints.
extern const char* const kProgramUsage;
