/*
 * Makes a line edit take dropped files by filtering its drag and drop events; a drag without a
 * local file is left to the box's own handling.
 */
#include "path_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace {

// Gives the first local file, so a web link followed by a file yields the file, or an empty string
// if there is none.
QString DroppedLocalPath(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

}  // namespace

void PathDrop::AcceptFileDrops(QLineEdit* box, Fit fit) { box->installEventFilter(new PathDrop(box, std::move(fit))); }

PathDrop::PathDrop(QLineEdit* box, Fit fit) : QObject(box), box_(box), fit_(std::move(fit))
{
    box->setAcceptDrops(true);
}

bool PathDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != box_) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // A drag-enter event derives from the drag-move event, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedLocalPath(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = DroppedLocalPath(drop->mimeData());
        if (path.isEmpty()) return false;
        // An empty fit_ would throw when called, hence the test.
        box_->setText(fit_ ? fit_(path) : path);
        drop->acceptProposedAction();
        return true;
    }
    return false;
}
