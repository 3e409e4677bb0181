#pragma once
// Places and sizes are designed in twips (1/1440 inch): 15 twips to a pixel
// at 96 dpi, scaled with the screen's logical dpi.

#include <QRect>
#include <QSize>
#include <QWidget>

inline int Twips(const QWidget* widget, int twips)
{
    return (twips * widget->logicalDpiX() + 720) / 1440;
}

inline QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height)
{
    return QRect(Twips(widget, left), Twips(widget, top), Twips(widget, width), Twips(widget, height));
}

inline QSize TwipsSize(const QWidget* widget, int width, int height)
{
    return QSize(Twips(widget, width), Twips(widget, height));
}
