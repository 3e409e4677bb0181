// The real message box and file dialog, driven while they are open.

#include "file_bytes.h"
#include "file_dialog.h"
#include "message_box.h"
#include "temp_dir.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `inspect` on the modal window once it is up, from inside its loop.
void WhenModalOpens(std::function<void(QWidget*)> inspect)
{
    // Call this before the blocking Show: the timer can fire only once the dialog runs its own
    // event loop. It looks every 10 ms, as the moment the window becomes active is not known
    // beforehand.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped first, so that inspect runs once even if it lets further events through.
            // deleteLater rather than delete, because this lambda belongs to the timer and is
            // still running.
            poll->stop();
            poll->deleteLater();
            inspect(modal);
        }
    });
    poll->start(10);
}

}  // namespace

// Opens the real dialogs and answers them from code. The blocking ones are handled by a
// WhenModalOpens callback, which copies what it sees into locals and closes the dialog; the
// comparisons follow once the call has returned.
class PlatformDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void messageBoxHasOkOnlyNoIconAndTitle();
    void messageBoxWrapsLongPathsAsPlainText();
    void questionHasYesAndNo_data();
    void questionHasYesAndNo();
    void fileDialog_data();
    void fileDialog();
};

void PlatformDialogsTest::messageBoxHasOkOnlyNoIconAndTitle()
{
    QString title, text;
    // Starts as something other than the expected NoIcon, so the comparison passes only if the
    // callback has read the box.
    QMessageBox::Icon icon = QMessageBox::Warning;
    int buttons = 0;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        // The click ends the box's loop; until then Show below does not return.
        box->button(QMessageBox::Ok)->click();
    });
    PlatformMessageBox().Show(nullptr, "File Is Too Small");
    QCOMPARE(title, QString("Quorvel"));
    QCOMPARE(text, QString("File Is Too Small"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
}

// A failure naming a long path must wrap inside the box, and a name that
// looks like markup is shown as it is.
void PlatformDialogsTest::messageBoxWrapsLongPathsAsPlainText()
{
    // Two unbroken runs of 60 letters offer no space to wrap at, and the <b> tags would vanish if
    // the text were taken as rich text.
    const QString path = "/media/stick/" + QString(60, 'a') + "/" + QString(60, 'b') + "/<b>bold</b>.avi.000";
    const QString failure = "Cannot open \"" + path + "\": No such file or directory";
    Qt::TextFormat format = Qt::RichText;
    QString text;
    int labelWidth = 0;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        format = box->textFormat();
        text = box->text();
        // The name Qt itself gives the label inside a message box. If it is not found the width
        // stays 0, which the last check rejects.
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) labelWidth = label->width();
        box->button(QMessageBox::Ok)->click();
    });
    PlatformMessageBox().Show(nullptr, failure);
    QCOMPARE(format, Qt::PlainText);
    // U+200B is the zero-width space, an invisible place to break a line. Such characters are
    // dropped before comparing, so the box may hold them as long as the visible text is unchanged.
    QCOMPARE(text.remove(QChar(0x200B)), failure);
    QVERIFY2(labelWidth > 0 && labelWidth < 700, qPrintable(QString::number(labelWidth)));
}

void PlatformDialogsTest::questionHasYesAndNo_data()
{
    QTest::addColumn<QString>("answer");
    for (const char* answer : {"yes", "no", "closed", "taken back"}) QTest::newRow(answer) << QString(answer);
}

// The question waits for no one: it is open as Ask returns, and the answer
// arrives later, once; taken back, it closes without an answer.
void PlatformDialogsTest::questionHasYesAndNo()
{
    QFETCH(QString, answer);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<bool> answers;
    // The QPointer turns null when the box is destroyed, which is how the test later sees that it
    // is gone.
    QPointer<QObject> asked = PlatformMessageBox().Ask(&window, "A split is running. Stop it and close the window?",
                                                       [&](bool yes) { answers << yes; });
    auto* box = qobject_cast<QMessageBox*>(asked.data());
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->buttons().size(), 2);
    // With No as the default button, a stray Enter does not stop the run.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    QVERIFY(answers.isEmpty());
    // Deleting the box stands for the asker withdrawing the question; closing it is the user's
    // doing and counts as No.
    if (answer == "taken back")
        delete box;
    else if (answer == "closed")
        box->close();
    else
        box->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
    QTRY_VERIFY(asked.isNull());
    // Comparing the whole list also catches a second answer: "yes" must give exactly {true}, "no"
    // and "closed" {false}, "taken back" an empty list.
    QCOMPARE(answers, answer == "taken back" ? QList<bool>{} : QList<bool>{answer == "yes"});
}

void PlatformDialogsTest::fileDialog_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("shownFilter");
    QTest::newRow("open, chosen") << "All Files (*.*)|*.*|" << false << true << "All Files (*)";
    // Three letters, each in two cases, make the 2 x 2 x 2 = 8 patterns expected here.
    QTest::newRow("open, cancelled") << "Template files (*.tem)|*.tem" << false << false
                                     << "Template files (*.tem *.teM *.tEm *.tEM *.Tem *.TeM *.TEm *.TEM)";
    QTest::newRow("save, chosen") << "All Files (*.*)|*.*|" << true << true << "All Files (*)";
}

void PlatformDialogsTest::fileDialog()
{
    QFETCH(QString, filter);
    QFETCH(bool, save);
    QFETCH(bool, accept);
    QFETCH(QString, shownFilter);
    quorvel::support::TempDir dir;
    // A name without a dot, which "All Files" must still show; a new one to save.
    const QString chosen = QString::fromStdString(dir / (save ? "new-copy" : "README"));
    // An open dialog accepts only a file that exists, so one is made; the name to save under stays
    // unused, so no question about overwriting comes up.
    if (!save) quorvel::support::WriteBytes(chosen.toStdString(), {1});

    PlatformFileDialog dialog;
    dialog.Filter = filter;
    // Each row's filter holds a single pair, so 2 points past the end, and that one filter must
    // still be the one selected.
    dialog.FilterIndex = 2;
    // A name left from before: cancelling must keep it, choosing must replace it.
    dialog.FileName = "earlier.bin";
    QString selectedFilter;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenModalOpens([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        selectedFilter = fileDialog->selectedNameFilter();
        mode = fileDialog->acceptMode();
        if (accept) {
            fileDialog->selectFile(chosen);
            // What the user types into the name box is what a save dialog takes.
            if (auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(chosen);
            // accept is protected in QFileDialog, but as a slot it can be invoked by name.
            QMetaObject::invokeMethod(fileDialog, "accept");
        } else {
            fileDialog->reject();
        }
    });
    save ? dialog.ShowSave(nullptr) : dialog.ShowOpen(nullptr);
    QCOMPARE(selectedFilter, shownFilter);
    QCOMPARE(mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(dialog.FileName, accept ? chosen : QString("earlier.bin"));
}

QTEST_MAIN(PlatformDialogsTest)
#include "platform_dialogs_test.moc"
