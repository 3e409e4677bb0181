#pragma once
// Where controls and windows go. Places and sizes are designed in twips
// (1/1440 inch): 15 twips to a pixel at 96 dpi, scaled with the screen's
// logical dpi. A label keeps its designed place but grows to the right when
// the platform's font needs more room; a window's whole frame is centred.

#include "window_design.h"

#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

inline int Twips(const QWidget* widget, int twips) { return (twips * widget->logicalDpiX() + 720) / 1440; }

inline QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height)
{
    return QRect(Twips(widget, left), Twips(widget, top), Twips(widget, width), Twips(widget, height));
}

inline QSize TwipsSize(const QWidget* widget, int width, int height)
{
    return QSize(Twips(widget, width), Twips(widget, height));
}

// A control's or window's place as the behaviour layer's design gives it.
inline QRect TwipsRect(const QWidget* widget, const quorvel::desktop::design::Twips& place)
{
    return TwipsRect(widget, place.left, place.top, place.width, place.height);
}
inline QSize TwipsSize(const QWidget* widget, const quorvel::desktop::design::Window& window)
{
    return TwipsSize(widget, window.width, window.height);
}

inline void WidenToText(QLabel* label)
{
    const int needed = label->sizeHint().width();
    if (needed > label->width()) label->resize(needed, label->height());
}

// Puts a window's frame, title bar included once it has one, in the middle
// of the screen it is on.
inline void CentreOnScreen(QWidget* window)
{
    if (const QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}
