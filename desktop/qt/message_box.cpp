#include "message_box.h"

#include "message_fitting.h"
#include "words.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kLongestUnbrokenRun = 40;

// A message box wraps only between words; a long path is one word. A
// zero-width space after each separator lets it wrap there instead of
// running off the box.
QString BreakableWords(const QString& text)
{
    QString broken;
    int run = 0;
    for (const QChar c : text) {
        broken += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= kLongestUnbrokenRun / 2 && (c == '/' || c == '\\' || c == '.' || c == '_' || c == '-')) {
            broken += QChar(0x200B);
            run = 0;
        } else if (run >= kLongestUnbrokenRun) {
            broken += QChar(0x200B);
            run = 0;
        }
    }
    return broken;
}

// A box sizes itself to its text alone; for a short text ("File Is Too
// Small") the window manager then cuts its caption to "Q...". Room for the
// caption in a bold title font, the window's icon and three title buttons.
void KeepCaptionWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height() + 48;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The text as fitted, with the whole of it behind "Show Details" when
// anything was left out; an icon only where the box has one, and named.
void SetText(QMessageBox& box, const QString& text)
{
    const quorvel::desktop::FittedMessage fitted = quorvel::desktop::FitForMessageBox(Utf8(text));
    box.setTextFormat(Qt::PlainText);
    box.setText(BreakableWords(Words(fitted.shown)));
    if (!fitted.details.empty()) box.setDetailedText(Words(fitted.details));
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setAccessibleName(box.text());
    // The row of buttons is a part of its own for assistive tools.
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setAccessibleName(QStringLiteral("Buttons"));
    // Qt 6 calls the icon's label qt_msgboxex_icon_label, Qt 5 qt_msgbox_icon_label.
    auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    if (!icon) icon = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_icon_label"));
    if (icon) {
        if (box.icon() == QMessageBox::NoIcon)
            icon->hide();
        else
            icon->setAccessibleName(box.icon() == QMessageBox::Question ? QStringLiteral("Question")
                                                                        : QStringLiteral("Message"));
    }
}

// Window-modal, and shown without a loop of its own: the window keeps
// following its run, and can take the question back when the run ends.
QObject* OpenWithoutWaiting(QMessageBox* box)
{
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    KeepCaptionWhole(*box);
    box->open();
    // Asked for by name, and again while the keyboard stays with the window
    // the question is about: a window manager may hand the keyboard back to
    // that window as the progress dialog gives way, or take a question that
    // the user did not click for as an intruder. Never taken from another
    // program the user went to.
    box->activateWindow();
    auto* keepAsking = new QTimer(box);
    keepAsking->setInterval(250);
    QObject::connect(keepAsking, &QTimer::timeout, box, [box, keepAsking, tries = 0]() mutable {
        const QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        if (box->isActiveWindow() || ++tries > 20) {
            keepAsking->stop();
        } else if (owner && QApplication::activeWindow() == owner) {
            box->activateWindow();
        }
    });
    keepAsking->start();
    return box;
}

}  // namespace

void PlatformMessageBox::Show(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quorvel"), QString(), QMessageBox::Ok, parent);
    // Paths come from users and templates: never read them as markup.
    SetText(box, text);
    box.setWindowModality(Qt::ApplicationModal);
    KeepCaptionWhole(box);
    // Asked for by name: after a question and the progress dialog go, a
    // window manager may leave the keyboard with neither.
    QTimer::singleShot(0, &box, [&box] { box.activateWindow(); });
    box.exec();
}

QObject* PlatformMessageBox::Ask(QWidget* parent, const QString& question, std::function<void(bool)> answered)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Quorvel"), QString(),
                                QMessageBox::Yes | QMessageBox::No, parent);
    SetText(*box, question);
    box->setDefaultButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box,
                     [answered = std::move(answered)](int result) { answered(result == QMessageBox::Yes); });
    return OpenWithoutWaiting(box);
}

QObject* PlatformMessageBox::Offer(QWidget* parent, const QString& text, const QString& action,
                                   std::function<void(bool)> answered)
{
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Quorvel"), QString(), QMessageBox::NoButton, parent);
    SetText(*box, text);
    QPushButton* act = box->addButton(action, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::No);
    box->setDefaultButton(act);
    box->setEscapeButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, act, answered = std::move(answered)](int) { answered(box->clickedButton() == act); });
    return OpenWithoutWaiting(box);
}
