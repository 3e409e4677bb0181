/*
 * Builds labels, buttons and path boxes at given places inside a parent, which owns them. Both
 * label functions go through Place and differ only in whether they pass a font. Children made
 * before the parent is shown appear with it; ones added to a visible parent need their own show().
 */
#include "controls.h"

#include "fonts.h"
#include "path_drop.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Without a font of its own the label keeps following its parent's.
QLabel* Place(QWidget* parent, const char* name, const QString& text, QRect place, const QFont* font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width needed depends on the font, so it is set before widening.
    if (font) label->setFont(*font);
    // Comes after setGeometry, which would otherwise put back the unwidened width.
    WidenToText(label);
    return label;
}

}  // namespace

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place)
{
    return Place(parent, name, text, place, nullptr);
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QFont& font)
{
    return Place(parent, name, text, place, &font);
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, QRect place, const QString& tip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setToolTip(tip);
    return button;
}

QLineEdit* PlacePathBox(QWidget* parent, const char* name, QRect place, const QString& tip)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setToolTip(tip);
    // The drop handler belongs to the box, so nothing here has to keep or delete it.
    PathDrop::AcceptFileDrops(box);
    return box;
}
