// The windows as a screen reader and a keyboard user meet them: every
// control's accessible role, name, description and label, the Browse
// buttons told apart, and the access keys of each window.

#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "stand_ins.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Builds the application's windows one at a time and checks what they offer to assistive tools and
// to the keyboard. Each test is driven by rows that name a window; MakeWindow creates it afresh
// from the services of a StandIns local to that row. One test compares single controls with a
// table, one walks the controls that take focus and looks for unnamed or identical ones, and one
// sends Alt with a key and waits for a click or for focus to move. The last needs the window
// active first.
std::unique_ptr<QWidget> MakeWindow(const QString& name, const WindowServices& services)
{
    if (name == "frmSplash") return std::make_unique<frmSplash>(services);
    if (name == "frmQuorvel") return std::make_unique<frmQuorvel>(services);
    if (name == "frmSplit") return std::make_unique<frmSplit>(services);
    // Any name not matched above ends here, so a new window needs its own line before this one.
    return std::make_unique<frmGlue>(services);
}

// The object names of the controls that label `control` for assistive tools.
QStringList LabelledBy(QWidget* control)
{
    QStringList labels;
    // Not tested for null here: controls() has already verified the interface of the same widget
    // when it calls this.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
        if (other->object()) labels << other->object()->objectName();
    return labels;
}

}  // namespace

// Gives the role a meta type, by which addColumn stores it and QFETCH reads it back.
Q_DECLARE_METATYPE(QAccessible::Role)

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void everyControlIsNamedAndTold_data();
    void everyControlIsNamedAndTold();
    void accessKeys_data();
    void accessKeys();
    void everyTextIsNamed_data();
    void everyTextIsNamed();
    void dialogsNameEveryPart_data();
    void dialogsNameEveryPart();
    void productNameClearOfThePicture();
};

void AccessibilityTest::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    // Not compared in rows where the control is the window itself.
    QTest::addColumn<QString>("description");
    // The object name of the labelling control, or empty where nothing may label it.
    QTest::addColumn<QString>("label");
    auto row = [](const char* window, const char* control, QAccessible::Role role, const QString& name,
                  const QString& description, const QString& label = {}) {
        // The tag joins both names, as in "frmSplit.cmdSplit", because names such as Label1 and
        // cmdSplit occur in more than one window.
        QTest::newRow(qPrintable(QString("%1.%2").arg(window, control)))
            << QString(window) << QString(control) << role << name << description << label;
    };
    using A = QAccessible;
    const QString visit = "Visit www.velmora.com for more free downloads!";
    row("frmSplash", "frmSplash", A::Window, "Quorvel", "");
    row("frmSplash", "Frame1", A::Grouping, "About Quorvel", visit);
    row("frmSplash", "Image1", A::Graphic, "Quorvel picture", visit);
    row("frmSplash", "lblProduct", A::StaticText, "Quorvel", visit);
    row("frmSplash", "lblClick", A::StaticText, "(CLICK ME)", visit);
    row("frmSplash", "lblVersion", A::StaticText, "Version 1.0", visit);

    row("frmQuorvel", "frmQuorvel", A::Window, "Quorvel", "");
    row("frmQuorvel", "Label1", A::StaticText, "What do you want to do?", "");
    row("frmQuorvel", "cmdSplit", A::Button, "Split", "Split a large file!");
    row("frmQuorvel", "cmdGlue", A::Button, "Glue", "Glue a split file back together");

    row("frmSplit", "frmSplit", A::Window, "Split", "");
    row("frmSplit", "Label1", A::StaticText, "Enter the path of the file you wish to split:", "");
    // The box is expected to carry its label's words as its name, so a change to Label1's text has
    // to be made in both rows.
    row("frmSplit", "txtSplit", A::EditableText,
        "Enter the path of the file you wish to split:", "Enter the path and name of the file you want to split",
        "Label1");
    row("frmSplit", "cmdPath", A::Button, "Browse for the file to split", "Opens a dialog to choose the file to split");
    row("frmSplit", "cmdSplit", A::Button, "Quorvel! Split the file", "Split your files into smaller ones!");

    row("frmGlue", "frmGlue", A::Window, "Glue", "");
    row("frmGlue", "txtTemp", A::EditableText,
        "Enter the path and name of the template file \".tem\":", "Must be the path of the \".tem\" File", "Label1");
    // Spelled with a small p, unlike cmdPath in frmSplit; findChild matches object names by case.
    row("frmGlue", "cmdpath", A::Button, "Browse for the template", "Opens a dialog to choose the template file");
    row("frmGlue", "txtNew", A::EditableText,
        "Enter the new file path and Name:", "Enter the path and name of the GLUED file", "Label2");
    row("frmGlue", "cmdNew", A::Button, "Browse for the new file",
        "Opens a dialog to choose where the glued file goes");
    row("frmGlue", "cmdGlue", A::Button, "Glue", "Glue the files together to create the one file Again!");
}

void AccessibilityTest::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, label);
    StandIns standIns;
    auto widget = MakeWindow(window, standIns.services());
    // As a screen reader meets it: on screen, the splash kept there.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    if (auto* splash = qobject_cast<frmSplash*>(widget.get())) splash->Timer1->stop();
    // findChild searches only below the widget, so the window has to be picked out by its own
    // name.
    QWidget* target = control == window ? widget.get() : widget->findChild<QWidget*>(control);
    QVERIFY2(target, qPrintable(control + " not found"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (control != window) QCOMPARE(accessible->text(QAccessible::Description), description);
    // Whole lists are compared: a second label fails as surely as a missing one. For txtSplit the
    // list must be just "Label1".
    QCOMPARE(LabelledBy(target), label.isEmpty() ? QStringList{} : QStringList{label});
}

// In every window, everything that takes the keyboard has a name, and no two
// such controls share a name and a description: a screen reader can tell
// each from the others.
void AccessibilityTest::everyControlIsNamedAndTold_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"frmSplash", "frmQuorvel", "frmSplit", "frmGlue"}) QTest::newRow(window) << window;
}

void AccessibilityTest::everyControlIsNamedAndTold()
{
    QFETCH(QString, window);
    StandIns standIns;
    auto widget = MakeWindow(window, standIns.services());
    QStringList seen;
    for (QWidget* control : widget->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show if the window did, so this test need not
        // show the window at all.
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(widget.get())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(control->objectName() + " has no accessible name"));
        // Two controls may share a name if their descriptions differ, so the pair is what must be
        // unique.
        const QString told = name + " / " + accessible->text(QAccessible::Description);
        QVERIFY2(!seen.contains(told), qPrintable(control->objectName() + " sounds like another: " + told));
        seen << told;
    }
}

// Each window's access keys: the designed ones (S and G to choose, Q to
// split, G to glue) and the new ones for the labels and Browse buttons,
// never two controls on one key.
void AccessibilityTest::accessKeys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("reaches");
    // True where the key must click a button, false where it must move the focus to a box.
    QTest::addColumn<bool>("presses");
    QTest::newRow("split: Q splits") << "frmSplit" << QChar('Q') << "cmdSplit" << true;
    // The key sits on a label, which passes the focus on to the box.
    QTest::newRow("split: E to the path box") << "frmSplit" << QChar('E') << "txtSplit" << false;
    QTest::newRow("split: B browses") << "frmSplit" << QChar('B') << "cmdPath" << true;
    QTest::newRow("glue: G glues") << "frmGlue" << QChar('G') << "cmdGlue" << true;
    QTest::newRow("glue: T to the template's box") << "frmGlue" << QChar('T') << "txtTemp" << false;
    QTest::newRow("glue: B browses for the template") << "frmGlue" << QChar('B') << "cmdpath" << true;
    QTest::newRow("glue: N to the new file's box") << "frmGlue" << QChar('N') << "txtNew" << false;
    QTest::newRow("glue: R browses for the new file") << "frmGlue" << QChar('R') << "cmdNew" << true;
    QTest::newRow("choice: S") << "frmQuorvel" << QChar('S') << "cmdSplit" << true;
    QTest::newRow("choice: G") << "frmQuorvel" << QChar('G') << "cmdGlue" << true;
}

void AccessibilityTest::accessKeys()
{
    QFETCH(QString, window);
    QFETCH(QChar, key);
    QFETCH(QString, reaches);
    QFETCH(bool, presses);
    StandIns standIns;
    // The splash and choice windows give way when a button is pressed; the
    // test watches the button instead.
    auto widget = MakeWindow(window, standIns.services());
    // The unique_ptr owns the window; if closing deleted it as well, it would be deleted twice.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    widget->show();
    // Qt matches a window's access keys only while that window is active, so keys sent sooner
    // could be lost.
    QVERIFY(QTest::qWaitForWindowActive(widget.get()));

    // Only one control answers to each key in the window.
    int owners = 0;
    for (QWidget* control : widget->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
        // A text with "&" before Q gives Alt+Q, and a text without a marked letter gives an empty
        // sequence that matches no key. Keys in the table are capitals because Qt's key codes for
        // letters are.
        if (QKeySequence::mnemonic(text) == QKeySequence(Qt::ALT | key.unicode())) ++owners;
    }
    // Fails on none as well as on two.
    QCOMPARE(owners, 1);

    auto* target = widget->findChild<QWidget*>(reaches);
    QVERIFY(target);
    if (presses) {
        auto* button = qobject_cast<QPushButton*>(target);
        QVERIFY(button);
        // Pressed without doing its work: no file dialog, no run.
        button->disconnect(SIGNAL(clicked(bool)));
        // Made after the disconnect, which takes every receiver off the signal; a spy made earlier
        // would go too and count nothing.
        QSignalSpy clicked(button, &QPushButton::clicked);
        // Sent as a small letter, as typed without Shift.
        QTest::keyClick(widget.get(), key.toLower().toLatin1(), Qt::AltModifier);
        // A button pressed by its access key clicks after a short animation, so the count is
        // retried.
        QTRY_COMPARE(clicked.count(), 1);
    } else {
        QTest::keyClick(widget.get(), key.toLower().toLatin1(), Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), target);
    }
    // A window left open could take the activation that the next row waits for.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != widget.get()) other->close();
}

// No window shows an assistive tool a text without a name: an empty label
// is out of sight.
void AccessibilityTest::everyTextIsNamed_data() { everyControlIsNamedAndTold_data(); }

void AccessibilityTest::everyTextIsNamed()
{
    QFETCH(QString, window);
    StandIns standIns;
    auto widget = MakeWindow(window, standIns.services());
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(widget.get())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        QVERIFY(accessible);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(label->objectName() + " has no name"));
    }
}

void AccessibilityTest::dialogsNameEveryPart_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("defaultButton");  // empty: none expected
    QTest::newRow("question") << "question"
                              << "&No";
    QTest::newRow("offer") << "offer"
                           << "&Repair the Set";
    // Enter presses the focused Cancel, as a click does.
    QTest::newRow("progress") << "progress"
                              << "Cancel";
}

// The dialogs a run brings: each part a screen reader meets is named (the
// progress bar, a message box's text, icon and buttons), and the button
// Enter presses is marked as the default.
void AccessibilityTest::dialogsNameEveryPart()
{
    QFETCH(QString, dialog);
    QFETCH(QString, defaultButton);
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    WindowServices services = standIns.services();
    services.progressDelayMs = 0;
    frmSplit window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<QWidget> shown;
    if (dialog == "progress") {
        NamePathBoxes(&window);
        QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
        QTRY_VERIFY((shown = window.findChild<QProgressDialog*>()) && shown->isVisible());
    } else {
        auto done = [](bool) {};
        QObject* box = dialog == "question"
                           ? PlatformMessageBox().Ask(&window, "A split is running. Stop it?", done)
                           : PlatformMessageBox().Offer(&window, "Your File has been Glued", "&Repair the Set", done);
        shown = qobject_cast<QWidget*>(box);
        QTRY_VERIFY(shown && shown->isVisible());
    }
    for (QWidget* part : shown->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(shown)) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part);
        QVERIFY(accessible);
        // Parts that only hold others are not announced.
        const QAccessible::Role role = accessible->role();
        if (role == QAccessible::Client || role == QAccessible::Pane) continue;
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                 qPrintable(QString(part->metaObject()->className()) + " " + part->objectName() + " has no name"));
        if (auto* button = qobject_cast<QPushButton*>(part))
            QCOMPARE(button->isDefault(), !defaultButton.isEmpty() && button->text() == defaultButton);
    }
    if (dialog == "progress") {
        standIns.held->release = true;
        QSignalSpy finished(&window, &frmSplit::splitFinished);
        QVERIFY(finished.wait(10000));
    }
    delete shown;
}

// The product's name stands clear of the splash picture beside it, by the
// picture's own margin, whatever the font draws.
void AccessibilityTest::productNameClearOfThePicture()
{
    StandIns standIns;
    frmSplash splash(standIns.services());
    splash.setAttribute(Qt::WA_DeleteOnClose, false);
    splash.Timer1->stop();
    auto* name = splash.findChild<QLabel*>("lblProduct");
    auto* picture = splash.findChild<QLabel*>("Image1");
    QVERIFY(name && picture);
    const QRect ink = QFontMetrics(name->font()).boundingRect(name->text());
    const int textLeft = name->x() + name->contentsRect().left() + ink.left();
    QVERIFY2(
        textLeft > picture->geometry().right() + picture->x() / 2,
        qPrintable(
            QString("the text starts at %1, the picture ends at %2").arg(textLeft).arg(picture->geometry().right())));
}

// The include of the moc output must follow the class, since its Q_OBJECT stands in a .cpp file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
