#pragma once
// Controls placed as designed: named, at a place given in twips, with
// their text and tooltip.

#include <QRect>
#include <QString>

#include <functional>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A label on the background picture: it takes its parent's background,
// keeps dark text under any theme, and grows only if the platform's font
// needs more room than designed; in the parent's font unless the design
// gives it one of its own.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place);
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QFont& font);
// A label on a plain window (the splash): its colours follow the theme, and
// it keeps Qt's vertical centring.
QLabel* PlaceThemedLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QFont& font);
QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, QRect place, const QString& tip);
// A path box, empty at start, that also takes a file dropped on it, through
// `fit` when given.
QLineEdit* PlacePathBox(QWidget* parent, const char* name, QRect place, const QString& tip,
                        std::function<QString(const QString&)> fit = {});
// What a screen reader says of a control whose visible text or tooltip it
// shares with another.
void DescribeForAccessibility(QWidget* control, const QString& name, const QString& description);
