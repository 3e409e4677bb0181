/*
 * Renders SVG resources, into pixmaps for the icon and splash and straight onto the caller's
 * painter for the background.
 */
#include "artwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QPixmap Render(const QString& resource, const QSize& size, qreal ratio)
{
    // Real pixels: 200x100 at ratio 1.5 is 300x150. The ratio is set on the pixmap only after
    // painting.
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QIcon WindowIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Render(QStringLiteral(":/artwork/icon.svg"), QSize(side, side), 1.0));
    return icon;
}

QPixmap SplashPicture(const QSize& size, qreal ratio)
{
    return Render(QStringLiteral(":/artwork/splash.svg"), size, ratio);
}

void PaintBackground(QPainter& painter, const QRectF& area)
{
    QSvgRenderer renderer(QStringLiteral(":/artwork/background.svg"));
    // Stretches the picture to fill `area` whatever its proportions.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, area);
}
