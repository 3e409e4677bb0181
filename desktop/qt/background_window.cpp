#include "background_window.h"

#include "accessible_window.h"
#include "artwork.h"
#include "fonts.h"
#include "layout.h"

#include <QPainter>
#include <QTimer>

// Without CustomizeWindowHint, Qt asks an X11 window manager for every
// decoration and function whatever the other hints say, maximise included.
// Some window managers (openbox) still offer maximise to any window that
// can be resized, so each window also keeps its designed size.
BackgroundWindow::BackgroundWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    AnnounceProgramWindowsAsWindows();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(WindowIcon());
    setFont(DefaultDesignFont());
}

void BackgroundWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, rect());
}

void BackgroundWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The title bar is known only once the window is on screen; centred
    // again then, the whole frame sits in the middle, not just the inside.
    if (!centred_) {
        centred_ = true;
        QTimer::singleShot(0, this, [this] { CentreOnScreen(this); });
    }
}
