#include "controls.h"

#include "layout.h"
#include "path_drop.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The background picture is light whatever the desktop's theme, so text
// drawn on it stays dark; text boxes and buttons follow the theme.
void KeepReadableOnThePicture(QLabel* label)
{
    QPalette palette = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
    label->setPalette(palette);
}

// Outside a dialog, Qt presses a focused button with Space only; people
// expect Enter to do it too.
class Button : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// Without a font of its own the label keeps following its parent's.
QLabel* Place(QWidget* parent, const char* name, const QString& text, QRect place, const QFont* font, bool onPicture)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    if (onPicture) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        KeepReadableOnThePicture(label);
    }
    // The width needed depends on the font, so it is set before widening.
    if (font) label->setFont(*font);
    WidenToText(label);
    return label;
}

}  // namespace

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place)
{
    return Place(parent, name, text, place, nullptr, true);
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QFont& font)
{
    return Place(parent, name, text, place, &font, true);
}

QLabel* PlaceThemedLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QFont& font)
{
    return Place(parent, name, text, place, &font, false);
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, QRect place, const QString& tip)
{
    auto* button = new Button(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setToolTip(tip);
    return button;
}

QLineEdit* PlacePathBox(QWidget* parent, const char* name, QRect place, const QString& tip,
                        std::function<QString(const QString&)> fit)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setToolTip(tip);
    PathDrop::AcceptFileDrops(box, std::move(fit));
    return box;
}

void DescribeForAccessibility(QWidget* control, const QString& name, const QString& description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}
