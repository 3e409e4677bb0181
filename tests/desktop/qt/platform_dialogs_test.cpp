// The real message box and file dialog, driven while they are open.

#include "file_bytes.h"
#include "file_dialog.h"
#include "message_box.h"
#include "temp_dir.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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
    // The dialog calls under test block in an event loop of their own, so this has to be called
    // before them; the timer then fires from within that loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stop first: `inspect` may run the event loop itself, as the set's files test does
            // with qWaitFor, and a timer still ticking would start a second inspection of the same
            // dialog. The timer goes by deleteLater because this code runs inside its own signal.
            poll->stop();
            poll->deleteLater();
            inspect(modal);
        }
    });
    // A tick that finds no modal window does nothing, so the poll goes on at 10 ms steps until one
    // is up.
    poll->start(10);
}

}  // namespace

// Tests of Show, ShowOpen and ShowSave arm WhenModalOpens, copy what they see into locals, close
// the dialog and compare once the call is back. Ask and Offer return with the box still open, so
// their tests drive it directly. A slot ending in _data fills the table for the slot of the same
// name, which Qt Test runs once per row.
class PlatformDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void messageBoxHasOkOnlyNoIconAndTitle();
    void messageBoxWrapsLongPathsAsPlainText();
    void messageBoxStaysOnTheScreen();
    void questionHasYesAndNo_data();
    void questionHasYesAndNo();
    void offerHasItsActionAndNo_data();
    void offerHasItsActionAndNo();
    void fileDialog_data();
    void fileDialog();
    void setFilesDialogShowsTheSetsFiles_data();
    void setFilesDialogShowsTheSetsFiles();
    void dialogOpensInItsFolder_data();
    void dialogOpensInItsFolder();
};

void PlatformDialogsTest::messageBoxHasOkOnlyNoIconAndTitle()
{
    QString title, text;
    // Starts as something other than the expected NoIcon, so the comparison passes only if the box
    // was really read.
    QMessageBox::Icon icon = QMessageBox::Warning;
    int buttons = 0;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        // Ends the box's loop; until then Show does not return and the comparisons below are not
        // reached.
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
    // The runs of 60 letters hold no space to wrap at, and the file name carries tags that rich
    // text would swallow.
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
        // The label is found by the object name Qt gives it inside QMessageBox. If it is not found
        // the width stays 0, which the last check refuses.
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) labelWidth = label->width();
        box->button(QMessageBox::Ok)->click();
    });
    PlatformMessageBox().Show(nullptr, failure);
    QCOMPARE(format, Qt::PlainText);
    // U+200B is the zero-width space, an invisible place to break a line. With those taken out,
    // the text must be the failure character for character, tags included.
    QCOMPARE(text.remove(QChar(0x200B)), failure);
    QVERIFY2(labelWidth > 0 && labelWidth < 700, qPrintable(QString::number(labelWidth)));
}

// A path of thousands of characters would take the box past the screen,
// its OK with it: the box shows the path's start and end, and the whole
// text is behind Show Details.
void PlatformDialogsTest::messageBoxStaysOnTheScreen()
{
    const QString path = "/media/stick/" + QString(4000, 'a') + "/end.avi.000";
    const QString failure = "Cannot open \"" + path + "\": No such file or directory";
    QString text, details;
    int height = 0;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // Break marks are removed here as well, so that the checks on the text's start and end see
        // plain characters.
        text = box->text().remove(QChar(0x200B));
        details = box->detailedText();
        // frameGeometry counts the title bar and borders too, which also have to fit on the
        // screen.
        height = box->frameGeometry().height();
        box->button(QMessageBox::Ok)->click();
    });
    PlatformMessageBox().Show(nullptr, failure);
    // U+2026 is the ellipsis, which must appear in the shown text along with both ends of the
    // message, the reason for the failure among them.
    QVERIFY2(text.startsWith("Cannot open \"/media/stick/aaa") && text.contains(QChar(0x2026)) &&
                 text.endsWith("/end.avi.000\": No such file or directory"),
             qPrintable(text));
    // Compared without removing anything: the details must hold the full 4000-letter path and no
    // break marks.
    QCOMPARE(details, failure);
    // The available height leaves out what the desktop keeps for panels, so it may be less than
    // the screen's full height.
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    QVERIFY2(height > 0 && height < screen, qPrintable(QString("%1 of %2").arg(height).arg(screen)));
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
    // A list rather than a bool, so that no answer, one answer and a repeated answer can be told
    // apart.
    QList<bool> answers;
    // The QPointer turns null when the box is destroyed, which is how the end of the question is
    // noticed below.
    QPointer<QObject> asked = PlatformMessageBox().Ask(&window, "A split is running. Stop it and close the window?",
                                                       [&](bool yes) { answers << yes; });
    auto* box = qobject_cast<QMessageBox*>(asked.data());
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->buttons().size(), 2);
    // With No as the default button, pressing Enter leaves the split running.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    QVERIFY(answers.isEmpty());
    // Deleting the box is how a caller takes the question back; the callback must not run for it.
    if (answer == "taken back")
        delete box;
    else if (answer == "closed")
        box->close();
    else
        box->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
    // The box has to go away by itself after a click or a close. Waiting for that before comparing
    // also lets a second answer sent on the way out show up in the list.
    QTRY_VERIFY(asked.isNull());
    // Taken back expects an empty list, "yes" expects {true}, and both "no" and "closed" expect
    // {false}.
    QCOMPARE(answers, answer == "taken back" ? QList<bool>{} : QList<bool>{answer == "yes"});
}

void PlatformDialogsTest::offerHasItsActionAndNo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the action") << "action" << true;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("closed") << "closed" << false;
}

// A success with something to do next: the action is the default button,
// No (and Escape, and the close box) declines.
void PlatformDialogsTest::offerHasItsActionAndNo()
{
    QFETCH(QString, answer);
    QFETCH(bool, taken);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<bool> answers;
    QPointer<QObject> offered = PlatformMessageBox().Offer(&window, "Your File has been Glued\n\nRepair the set now?",
                                                           "&Repair the Set", [&](bool yes) { answers << yes; });
    auto* box = qobject_cast<QMessageBox*>(offered.data());
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QString("Quorvel"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 2);
    QVERIFY(box->defaultButton());
    // The ampersand marks the shortcut letter and is part of the button's text, so the label comes
    // back just as it was passed in.
    QCOMPARE(box->defaultButton()->text(), QString("&Repair the Set"));
    // The escape button is the one QMessageBox uses for Escape and for the close box, which is why
    // the "closed" row expects false.
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
    if (answer == "action")
        box->defaultButton()->click();
    else if (answer == "no")
        box->button(QMessageBox::No)->click();
    else
        box->close();
    QTRY_VERIFY(offered.isNull());
    QCOMPARE(answers, QList<bool>{taken});
}

// A filter string is label and pattern in turn, parted by bars. "All Files (*.*)|*.*|" must give
// one entry, so the bar at the end adds none, and its label is shown as "All Files (*)". The sets
// filter gives two entries with their labels unchanged.
void PlatformDialogsTest::fileDialog_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("shownFilters");
    QTest::newRow("open, chosen") << "All Files (*.*)|*.*|" << false << true << QStringList{"All Files (*)"};
    QTest::newRow("open, cancelled") << "Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*"
                                     << false << false
                                     << QStringList{"Quorvel sets (*.tem *.sha256 *.rec###)", "All files"};
    QTest::newRow("open a set's file, chosen")
        << "Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*" << false << true
        << QStringList{"Quorvel sets (*.tem *.sha256 *.rec###)", "All files"};
    QTest::newRow("save, chosen") << "All Files (*.*)|*.*|" << true << true << QStringList{"All Files (*)"};
}

void PlatformDialogsTest::fileDialog()
{
    QFETCH(QString, filter);
    QFETCH(bool, save);
    QFETCH(bool, accept);
    QFETCH(QStringList, shownFilters);
    quorvel::support::TempDir dir;
    // A name without a dot, which "All Files" must still show; a new one to save.
    const QString chosen = QString::fromStdString(dir / (save ? "new-copy" : "README"));
    // A file to open has to exist. The name to save is left free, so there is nothing to overwrite
    // and no question about it.
    if (!save) quorvel::support::WriteBytes(chosen.toStdString(), {1});

    PlatformFileDialog dialog;
    dialog.Filter = filter;
    dialog.FilterIndex = 1;
    // Stands for an earlier choice: cancelling must leave it alone, accepting must replace it.
    dialog.FileName = "earlier.bin";
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenModalOpens([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        // The combo box is looked up by its object name in Qt's own dialog. Without it the list
        // stays empty and the comparison with shownFilters fails.
        if (auto* types = fileDialog->findChild<QComboBox*>("fileTypeCombo"))
            for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
        mode = fileDialog->acceptMode();
        if (accept) {
            fileDialog->selectFile(chosen);
            // What the user types into the name box is what a save dialog takes.
            if (auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(chosen);
            // accept is protected in QFileDialog, so it is called by name through the meta-object
            // system.
            QMetaObject::invokeMethod(fileDialog, "accept");
        } else {
            fileDialog->reject();
        }
    });
    save ? dialog.ShowSave(nullptr) : dialog.ShowOpen(nullptr);
    QCOMPARE(filters, shownFilters);
    QCOMPARE(mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(dialog.FileName, accept ? chosen : QString("earlier.bin"));
}

// In the pattern, ### asks for at least three digits: rec000 and rec1000 are a set's files, rec12
// is not. The suffix must also end the name, so z.temp does not pass for *.tem.
void PlatformDialogsTest::setFilesDialogShowsTheSetsFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("aSetsFile");
    QTest::newRow("template") << "x.bin.tem" << true;
    QTest::newRow("template in capitals") << "y.TEM" << true;
    QTest::newRow("checksum file") << "x.bin.sha256" << true;
    QTest::newRow("checksum file, mixed case") << "y.Sha256" << true;
    QTest::newRow("recovery file") << "x.bin.rec000" << true;
    QTest::newRow("recovery file in capitals") << "y.REC007" << true;
    QTest::newRow("recovery file past 999") << "x.bin.rec1000" << true;
    QTest::newRow("two digits") << "z.rec12" << false;
    QTest::newRow("a longer suffix") << "z.temp" << false;
    QTest::newRow("no dot") << "README" << false;
}

// The template's Browse: Qt's own dialog, "Quorvel sets" first, matched
// here without regard to case; "All files" shows everything; folders are
// always there to go into.
void PlatformDialogsTest::setFilesDialogShowsTheSetsFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, aSetsFile);
    quorvel::support::TempDir dir;
    quorvel::support::WriteBytes(dir / name.toStdString(), {1});
    // The counterpart to the row's file: hidden under the sets filter, shown under "All files", so
    // its coming into view tells that the filter has changed.
    quorvel::support::WriteBytes(dir / "other.txt", {1});
    QVERIFY(QDir().mkdir(QString::fromStdString(dir / "folder")));

    PlatformFileDialog dialog;
    dialog.Filter = "Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*";
    dialog.InitDir = QString::fromStdString(dir.root());
    QStringList withSets, withAll;
    // Starts true, so the check after the dialog fails unless the inspection ran and found Qt's
    // own dialog in use.
    bool native = true;
    WhenModalOpens([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        native = !fileDialog->testOption(QFileDialog::DontUseNativeDialog);
        auto* list = fileDialog->findChild<QListView*>("listView");
        auto* types = fileDialog->findChild<QComboBox*>("fileTypeCombo");
        // Closing here lets ShowOpen return; the lists are then empty and the check for "folder"
        // fails the test.
        if (!list || !types) return fileDialog->reject();
        // Reads the rows below the view's root index, which are the entries of the open folder as
        // the filter leaves them.
        auto names = [list] {
            QStringList shown;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                shown << list->model()->index(row, 0, root).data().toString();
            return shown;
        };
        // The listing is filled in after the dialog opens. The folder shows under either filter,
        // so its name is what to wait for.
        const bool loaded = QTest::qWaitFor([&] { return names().contains("folder"); }, 5000);
        withSets = names();
        // Chosen as a user chooses it.
        types->setCurrentIndex(1);
        // setCurrentIndex alone does not emit these signals, which Qt keeps for a choice made by
        // the user, so they are sent by hand.
        emit types->activated(1);
        emit types->textActivated(types->itemText(1));
        const bool switched = QTest::qWaitFor([&] { return names().contains("other.txt"); }, 5000);
        withAll = names();
        // Reject comes before the check, because a failing QVERIFY returns from the lambda at once
        // and would leave the dialog open with ShowOpen still waiting.
        fileDialog->reject();
        QVERIFY(loaded && switched);
    });
    dialog.ShowOpen(nullptr);
    QVERIFY(!native);
    QCOMPARE(withSets.contains(name), aSetsFile);
    QVERIFY(!withSets.contains("other.txt"));
    QVERIFY(withSets.contains("folder"));
    // Both lists are sorted, since only the contents matter here. Equality also rules out extra
    // entries.
    QStringList everything{name, "folder", "other.txt"};
    everything.sort();
    withAll.sort();
    QCOMPARE(withAll, everything);
}

// The last column is what the name box should hold: the bare file name where the last file lies in
// the opened folder, nothing where it lies elsewhere.
void PlatformDialogsTest::dialogOpensInItsFolder_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("fileName");  // relative to the folder opened, or "elsewhere/..."
    QTest::addColumn<QString>("selected");
    const QString sets = "Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*";
    const QString all = "All Files (*.*)|*.*|";
    QTest::newRow("sets, the last file there") << sets << false << "x.bin.tem"
                                               << "x.bin.tem";
    QTest::newRow("sets, the last file elsewhere") << sets << false << "elsewhere/x.bin.tem"
                                                   << "";
    QTest::newRow("open, the last file there") << all << false << "x.bin"
                                               << "x.bin";
    QTest::newRow("open, the last file elsewhere") << all << false << "elsewhere/x.bin"
                                                   << "";
    QTest::newRow("save, the last file elsewhere") << all << true << "elsewhere/x.bin"
                                                   << "";
}

// The folder the window asks for, whatever file was chosen last; that file
// is selected only where it is in that folder.
void PlatformDialogsTest::dialogOpensInItsFolder()
{
    QFETCH(QString, filter);
    QFETCH(bool, save);
    QFETCH(QString, fileName);
    QFETCH(QString, selected);
    quorvel::support::TempDir dir;
    QVERIFY(QDir().mkpath(QString::fromStdString(dir / "here")));
    QVERIFY(QDir().mkpath(QString::fromStdString(dir / "elsewhere")));
    const QString here = QString::fromStdString(dir / "here");
    // "elsewhere/x.bin" becomes a path in the sibling folder, while plain "x.bin" lands in "here".
    const QString last = fileName.startsWith("elsewhere/") ? QString::fromStdString(dir / fileName.toStdString())
                                                           : here + '/' + fileName;
    // The file exists in every row, so an empty name box comes from where the file lies and not
    // from its being missing.
    quorvel::support::WriteBytes(last.toStdString(), {1});

    PlatformFileDialog dialog;
    dialog.Filter = filter;
    // In the "elsewhere" rows InitDir and the path in FileName name different folders, and InitDir
    // must win.
    dialog.InitDir = here;
    dialog.FileName = last;
    QString opened, named;
    WhenModalOpens([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        opened = fileDialog->directory().absolutePath();
        if (auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit")) named = name->text();
        fileDialog->reject();
    });
    save ? dialog.ShowSave(nullptr) : dialog.ShowOpen(nullptr);
    QCOMPARE(opened, here);
    QCOMPARE(named, selected);
    // The dialog was rejected, so FileName keeps the full path it came with, even where that file
    // was not selected.
    QCOMPARE(dialog.FileName, last);
}

// Supplies a main with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(PlatformDialogsTest)
#include "platform_dialogs_test.moc"
