/*
 * Paints the shared background behind a window's contents and refuses to close the window while
 * operation_ is running.
 */
#include "background_window.h"

#include "artwork.h"
#include "background_operation.h"
#include "fonts.h"

#include <QCloseEvent>
#include <QPainter>

BackgroundWindow::BackgroundWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      operation_(new BackgroundOperation(this))
{
    // An accepted close deletes the window and its child operation_, so instances must be created
    // with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(WindowIcon());
    setFont(DefaultDesignFont());
}

void BackgroundWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, rect());
}

void BackgroundWindow::closeEvent(QCloseEvent* event)
{
    // The running operation's thread works for this window; it ends first.
    if (operation_->isRunning()) {
        // Ignoring the event keeps the window and operation_ alive until complete() has cleared
        // the thread.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
