#pragma once
// The program's pictures, drawn from SVG at whatever scale the screen needs.

#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

QIcon WindowIcon();
// The splash picture at `size` logical pixels for a screen of `ratio`.
QPixmap SplashPicture(const QSize& size, qreal ratio);
// The background shared by the choice, split and glue windows.
void PaintBackground(QPainter& painter, const QRectF& area);
