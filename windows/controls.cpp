#include "controls.h"

#include "fonts.h"
#include "path_drop.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WidenToText(label);
    return label;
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
    PathDrop::AcceptFileDrops(box);
    return box;
}
