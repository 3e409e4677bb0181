/*
 * Unpacks a design record into the plain arguments of the same-named function in controls.h, which
 * builds the widget: wording goes through Words, the place through TwipsRect with the parent.
 */
#pragma once
// Controls placed as the behaviour layer's design gives them: name, text,
// place in twips and tooltip.

#include "controls.h"
#include "fonts.h"
#include "layout.h"
#include "window_design.h"
#include "words.h"

#include <QLineEdit>

inline QFont DesignFont(const quorvel::desktop::design::Font& font)
{
    return DesignFont(QString::fromLatin1(font.family), font.points, font.bold);
}

// With no font passed on, the label keeps following its parent's.
inline QLabel* PlaceLabel(QWidget* parent, const quorvel::desktop::design::Control& control)
{
    return PlaceLabel(parent, control.name, Words(control.text), TwipsRect(parent, control.place));
}

inline QLabel* PlaceLabel(QWidget* parent, const quorvel::desktop::design::Control& control,
                          const quorvel::desktop::design::Font& font)
{
    // A font set here is in place before the label is widened to its text.
    return PlaceLabel(parent, control.name, Words(control.text), TwipsRect(parent, control.place), DesignFont(font));
}

inline QPushButton* PlaceButton(QWidget* parent, const quorvel::desktop::design::Control& control)
{
    return PlaceButton(parent, control.name, Words(control.text), TwipsRect(parent, control.place), Words(control.tip));
}

inline QLineEdit* PlacePathBox(QWidget* parent, const quorvel::desktop::design::Control& control,
                               std::function<QString(const QString&)> fit = {})
{
    // The design's `text` goes unused, as the box starts empty; `fit` is handed on to the file
    // drop.
    return PlacePathBox(parent, control.name, TwipsRect(parent, control.place), Words(control.tip), std::move(fit));
}
