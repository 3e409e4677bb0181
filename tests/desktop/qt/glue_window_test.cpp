// The glue window: its timer, the shared Browse dialog, and a
// real glue through its button.

#include "file_bytes.h"
#include "frmGlue.h"
#include "operations.h"
#include "outcome_words.h"
#include "stand_ins.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <map>
#include <memory>

using quorvel::support::ReadBytes;
using quorvel::support::TempDir;

class GlueWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void timerStripsTemplateSuffix_data();
    void timerStripsTemplateSuffix();
    void timerLeavesTypingAlone();
    void browseButtonsShareOneDialog();
    void saveAsProposesTheNewFile_data();
    void saveAsProposesTheNewFile();
    void newFileBoxNeverNamesTheTemplate_data();
    void newFileBoxNeverNamesTheTemplate();
    void newFileBoxNamesTheSplitFile_data();
    void newFileBoxNamesTheSplitFile();
    void glueThroughButton_data();
    void glueThroughButton();
    void asksBeforeReplacingAFile_data();
    void asksBeforeReplacingAFile();
    void failureIsShownAndWindowStays();
    void damagedPiecesAreListedReadably_data();
    void damagedPiecesAreListedReadably();
    void browseOpensWhereTheBoxPoints_data();
    void browseOpensWhereTheBoxPoints();
    void repairIsOfferedAfterARebuild_data();
    void repairIsOfferedAfterARebuild();
    void repairRunsWithTheProgressDialog_data();
    void repairRunsWithTheProgressDialog();
    void shortfallSaysWhatToDoNext_data();
    void shortfallSaysWhatToDoNext();

private:
    // A set split from "movie.avi" with its recovery data, and files that
    // only look like a set's.
    std::unique_ptr<TempDir> set_;
};

// Runs once before the other tests. If a check fails here, Qt Test does not run them, so none
// meets a half-built set.
void GlueWindowTest::initTestCase()
{
    set_ = std::make_unique<TempDir>();
    quorvel::support::WriteBytes(*set_ / "movie.avi", quorvel::support::Pattern(2000));
    std::string failure;
    // 2000 bytes in pieces of 100 give 20 pieces, along with the template, checksum and recovery
    // files that the tests name.
    QVERIFY2(quorvel::Module1::SplitFile(*set_ / "movie.avi", 0, failure, 100), failure.c_str());
    // The line has the usual form of a checksum list, 64 hex digits, two spaces and a name, but it
    // lists a single download and no pieces of a set.
    const std::string list = std::string(64, '0') + "  disk.iso\n";
    quorvel::support::WriteBytes(*set_ / "disk.iso.sha256", quorvel::support::Bytes(list.begin(), list.end()));
    // The name ends like a recovery file's while the content begins like a sound file, so the
    // suffix alone would mislead the window.
    const std::string take = "RIFF....WAVE";
    quorvel::support::WriteBytes(*set_ / "song.rec001", quorvel::support::Bytes(take.begin(), take.end()));
}

void GlueWindowTest::timerStripsTemplateSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lower case") << "C:\\out\\movie.avi.tem"
                                << "C:\\out\\movie.avi";
    // Once ".tem" is off, the path ends in ".Tem", which must go in the same tick: "x.Tem.tem"
    // becomes "x.Tem" and then "x".
    QTest::newRow("both forms in one tick") << "C:\\out\\x.Tem.tem"
                                            << "C:\\out\\x";
    // The timer knows two spellings, ".tem" and ".Tem". Other cases are handled where the window
    // fills the box itself, which newFileBoxNeverNamesTheTemplate() checks.
    QTest::newRow("other cases stay") << "/out/x.TEM.tEm"
                                      << "/out/x.TEM.tEm";
    // Only where it ends the path: inside a name or a folder it is where
    // the person means to write.
    QTest::newRow("inside a name") << "other/notes.template.bin"
                                   << "other/notes.template.bin";
    QTest::newRow("in a folder") << "my.temporary/x.bin"
                                 << "my.temporary/x.bin";
    // Cutting ".tem" out of the middle of "a.t.temem" would leave "a.tem", which a further pass
    // would shorten to "a". As the text ends in "emem", nothing may be cut at all.
    QTest::newRow("joined by the removal, not at the end") << "a.t.temem"
                                                           << "a.t.temem";
}

void GlueWindowTest::timerStripsTemplateSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    StandIns standIns;
    frmGlue window(standIns.services());
    // The interval and the running state are checked first, because the ticks below would work
    // just as well on a timer that was set wrongly or never started.
    QCOMPARE(window.Timer1->interval(), 100);
    QVERIFY(window.Timer1->isActive());
    window.txtNew->setText(typed);
    Tick(window.Timer1);
    QCOMPARE(window.txtNew->text(), shown);
    // And the next tick finds nothing more to remove.
    Tick(window.Timer1);
    QCOMPARE(window.txtNew->text(), shown);
}

// QLineEdit::setText() drops the selection and moves the cursor to the end, even when the text is
// the same. A tick that wrote the box without need would therefore disturb someone typing ten
// times a second; the surviving selection shows that it does not.
void GlueWindowTest::timerLeavesTypingAlone()
{
    StandIns standIns;
    frmGlue window(standIns.services());
    window.txtNew->setText("/out/file.bin");
    window.txtNew->setCursorPosition(3);
    // Four characters from index 3 of "/out/file.bin" are "t/fi", the text expected after the
    // ticks.
    window.txtNew->setSelection(3, 4);
    for (int i = 0; i < 3; ++i) Tick(window.Timer1);
    QCOMPARE(window.txtNew->selectionStart(), 3);
    QCOMPARE(window.txtNew->selectedText(), QString("t/fi"));
}

// One dialog for both boxes, and Cancel leaves each box as it was: the
// template's file never lands in the new file's box. The Save As proposes
// the new file's name in the box's folder, never the template.
void GlueWindowTest::browseButtonsShareOneDialog()
{
    StandIns standIns;
    standIns.dialogs->answers = {QString("/sets/movie.avi.tem"), std::nullopt, std::nullopt};
    frmGlue window(standIns.services());
    QTest::mouseClick(window.cmdpath, Qt::LeftButton);
    QCOMPARE(window.txtTemp->text(), QString("/sets/movie.avi.tem"));
    QTest::mouseClick(window.cmdNew, Qt::LeftButton);
    QCOMPARE(window.txtNew->text(), QString());
    window.txtTemp->setText("/sets/typed.bin.tem");
    QTest::mouseClick(window.cmdpath, Qt::LeftButton);
    QCOMPARE(window.txtTemp->text(), QString("/sets/typed.bin.tem"));
    QCOMPARE(standIns.dialogs->dialogsMade, 1);
    QCOMPARE(standIns.dialogs->calls.size(), 3);
    QCOMPARE(standIns.dialogs->calls[0].filter,
             QString("Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*"));
    QCOMPARE(standIns.dialogs->calls[0].filterIndex, 1);
    QVERIFY(!standIns.dialogs->calls[0].save);
    QCOMPARE(standIns.dialogs->calls[1].filter, QString("All Files (*.*)|*.*|"));
    QCOMPARE(standIns.dialogs->calls[1].filterIndex, 2);
    QVERIFY(standIns.dialogs->calls[1].save);
    QCOMPARE(standIns.dialogs->calls[1].fileName, QString("/sets/movie.avi"));
    // Each Browse starts from the file its own box names.
    QCOMPARE(standIns.dialogs->calls[2].fileName, QString("/sets/typed.bin.tem"));
}

void GlueWindowTest::saveAsProposesTheNewFile_data()
{
    QTest::addColumn<QString>("templateBox");
    QTest::addColumn<QString>("newFileBox");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("empty box: the template's file, in the set's folder") << "/sets/small.bin.tem"
                                                                         << ""
                                                                         << "/sets/small.bin";
    QTest::newRow("empty box, a relative template: in the set's folder")
        << "sets/small.bin.tem"
        << "" << QDir::current().absoluteFilePath("sets/small.bin");
    QTest::newRow("the box's own file") << "/sets/small.bin.tem"
                                        << "/out/copy.bin"
                                        << "/out/copy.bin";
    QTest::newRow("nothing named: nothing proposed") << ""
                                                     << ""
                                                     << "";
}

void GlueWindowTest::saveAsProposesTheNewFile()
{
    QFETCH(QString, templateBox);
    QFETCH(QString, newFileBox);
    QFETCH(QString, proposed);
    StandIns standIns;
    // The dialog is cancelled, so that the last check can show that a proposal alone does not
    // change the box.
    standIns.dialogs->answers = {std::nullopt};
    frmGlue window(standIns.services());
    window.txtTemp->setText(templateBox);
    window.txtNew->setText(newFileBox);
    QTest::mouseClick(window.cmdNew, Qt::LeftButton);
    QCOMPARE(standIns.dialogs->calls.value(0).fileName, proposed);
    QCOMPARE(window.txtNew->text(), newFileBox);
}

// However the window fills the new file's box from a template (started with
// it, a drop, the new file's Browse), the box holds the name the set was
// split from, never the template itself, whatever the suffix's case.
void GlueWindowTest::newFileBoxNeverNamesTheTemplate_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("newFile");
    // Three ways and four spellings make twelve rows. The window reaches the box by a different
    // route in each way, and the routes must agree on the result.
    for (const char* way : {"started with it", "dropped", "browsed"}) {
        const QString prefix = QString(way) + ": ";
        QTest::newRow(qPrintable(prefix + "lower case")) << way << "/sets/movie.avi.tem"
                                                         << "/sets/movie.avi";
        QTest::newRow(qPrintable(prefix + "capitals")) << way << "/sets/movie.avi.TEM"
                                                       << "/sets/movie.avi";
        QTest::newRow(qPrintable(prefix + "mixed case")) << way << "/sets/x.tEm"
                                                         << "/sets/x";
        // Two suffixes in different cases: both go, so the box does not end up naming another
        // template.
        QTest::newRow(qPrintable(prefix + "twice")) << way << "/sets/x.Tem.TEM"
                                                    << "/sets/x";
    }
    QTest::newRow("a file that is no template stays") << "dropped"
                                                      << "/data/movie.avi"
                                                      << "/data/movie.avi";
}

void GlueWindowTest::newFileBoxNeverNamesTheTemplate()
{
    QFETCH(QString, way);
    QFETCH(QString, templatePath);
    QFETCH(QString, newFile);
    StandIns standIns;
    frmGlue window(standIns.services());
    // FillFromTemplate() fills both boxes: the template's keeps the path as given, the new file's
    // gets the shortened one.
    if (way == "started with it") {
        window.FillFromTemplate(templatePath);
        QCOMPARE(window.txtTemp->text(), templatePath);
    } else if (way == "dropped") {
        // A file dragged from a file manager arrives as a file URL, so the window has to turn it
        // back into a local path before it can shorten the name.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(templatePath)});
        // The enter event goes first, as in a real drag, where a widget has to accept it before it
        // is offered the drop. sendEvent() returns once the event is handled, so the events and
        // their data can live on the stack.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.txtNew, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.txtNew, &drop);
    } else {
        standIns.dialogs->answers = {templatePath};
        QTest::mouseClick(window.cmdNew, Qt::LeftButton);
    }
    // Compared before the tick below: for ".TEM" and ".tEm" the timer would be no help, so the
    // fill itself must have removed the suffix.
    QCOMPARE(window.txtNew->text(), newFile);
    // The timer, which knows only ".tem" and ".Tem", leaves it so.
    Tick(window.Timer1);
    QCOMPARE(window.txtNew->text(), newFile);
}

// The same for the files that stand in for the template: the new file's box
// gets the name the set was split from, and a file that only looks like a
// set's (a download's checksum list, another program's .rec001) stays as
// it is.
void GlueWindowTest::newFileBoxNamesTheSplitFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newFile");
    // Each way meets three files of the real set and the two lookalikes. The names cannot decide
    // it, since "movie.avi.rec000" and "song.rec001" are built alike, yet the first must be
    // shortened and the second kept.
    for (const char* way : {"started with it", "dropped", "browsed"}) {
        const QString prefix = QString(way) + ": ";
        QTest::newRow(qPrintable(prefix + "recovery file")) << way << "movie.avi.rec000"
                                                            << "movie.avi";
        QTest::newRow(qPrintable(prefix + "checksum file")) << way << "movie.avi.sha256"
                                                            << "movie.avi";
        QTest::newRow(qPrintable(prefix + "template")) << way << "movie.avi.tem"
                                                       << "movie.avi";
        QTest::newRow(qPrintable(prefix + "a download's checksum list")) << way << "disk.iso.sha256"
                                                                         << "disk.iso.sha256";
        QTest::newRow(qPrintable(prefix + "another program's file")) << way << "song.rec001"
                                                                     << "song.rec001";
    }
    // A name the user picks in the save dialog is theirs, however it looks;
    // only the template suffix goes.
    QTest::newRow("named in the dialog: new, like a recovery file") << "named"
                                                                    << "backup.rec001"
                                                                    << "backup.rec001";
    // Contrast with the row above: a picked name that ends in ".tem" loses its suffix even though
    // no such file exists, since a new file under that name would look like a template.
    QTest::newRow("named in the dialog: like a template") << "named"
                                                          << "backup.tem"
                                                          << "backup";
}

void GlueWindowTest::newFileBoxNamesTheSplitFile()
{
    QFETCH(QString, way);
    QFETCH(QString, name);
    QFETCH(QString, newFile);
    // The rows hold bare names. Joined to the set's folder they lead to the files written by
    // initTestCase(), except for the two "backup" names, which do not exist there.
    const QString path = QString::fromStdString(*set_ / name.toStdString());
    StandIns standIns;
    frmGlue window(standIns.services());
    if (way == "started with it") {
        window.FillFromTemplate(path);
        // The template's box keeps the recovery or checksum file as given, because the glue can
        // start from it; the shortening concerns the new file's box alone.
        QCOMPARE(window.txtTemp->text(), path);
    } else if (way == "dropped") {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.txtNew, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.txtNew, &drop);
    } else {
        // Browsed: the shared dialog, cancelled, still holds the file in the
        // template box. Named: the user chose the name.
        if (way == "browsed") window.txtTemp->setText(path);
        standIns.dialogs->answers = {path};
        QTest::mouseClick(window.cmdNew, Qt::LeftButton);
    }
    QCOMPARE(window.txtNew->text(), QString::fromStdString(*set_ / newFile.toStdString()));
}

void GlueWindowTest::glueThroughButton_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("lost");
    QTest::addColumn<QString>("note");
    // An empty note means that the message must be the plain success sentence and nothing more;
    // otherwise the note has to appear in the text after it.
    QTest::newRow("whole set") << "movie.avi.tem" << QStringList{} << QString();
    // Rebuilt from the set's recovery data: the message says so.
    QTest::newRow("a piece lost") << "movie.avi.tem" << QStringList{"movie.avi.001"} << "movie.avi.001";
    // No single file is needed: the checksum file or a recovery file stands
    // in for the template, as on the command line.
    QTest::newRow("from the checksum file, the template lost")
        << "movie.avi.sha256" << QStringList{"movie.avi.tem"} << QString();
    // Without the checksum file, the note says what the pieces were checked against.
    QTest::newRow("from a recovery file, the template and checksum file lost")
        << "movie.avi.rec000" << QStringList{"movie.avi.tem", "movie.avi.sha256"}
        << "every piece matches the checksums of the recovery data";
    // The hardest of the rows: the recovery file has to supply the description of the set as well
    // as the content of the lost piece.
    QTest::newRow("from a recovery file, the template, checksum file and a piece lost")
        << "movie.avi.rec000" << QStringList{"movie.avi.tem", "movie.avi.sha256", "movie.avi.002"} << "movie.avi.002";
}

void GlueWindowTest::asksBeforeReplacingAFile_data()
{
    QTest::addColumn<QString>("there");  // "file", "folder" or "nothing"
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("glued");
    QTest::newRow("a file, yes: replaced") << "file" << true << true << true;
    QTest::newRow("a file, no: left as it was") << "file" << false << true << false;
    QTest::newRow("nothing there: no question") << "nothing" << false << false << true;
    // Without a question the glue does run, and it reports a failure because it cannot write a
    // file over a folder.
    QTest::newRow("a folder: the glue refuses it, no question") << "folder" << false << false << false;
}

// The prefilled r.bin may be the original, edited since the split: a glue
// writes over an existing file only after a yes. A no leaves the file, the
// boxes and the window as they were, with no outcome to dismiss.
void GlueWindowTest::asksBeforeReplacingAFile()
{
    QFETCH(QString, there);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, glued);
    TempDir dir;
    const auto content = quorvel::support::Pattern(1350002);
    quorvel::support::WriteBytes(dir / "r.bin", content);
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "r.bin", 0, failure, quorvel::Module1::kPieceSize));
    // The split leaves its source in place. It is removed here, and the row then decides what
    // stands at that path: an edited file, a folder or nothing.
    QVERIFY(QFile::remove(QString::fromStdString(dir / "r.bin")));
    // Five bytes cannot be mistaken for the split content, so the final comparison tells a
    // replaced file from an untouched one.
    const quorvel::support::Bytes edited(5, 'e');
    if (there == "file") quorvel::support::WriteBytes(dir / "r.bin", edited);
    if (there == "folder") QVERIFY(QDir().mkdir(QString::fromStdString(dir / "r.bin")));

    StandIns standIns;
    standIns.messages->answerYes = yes;
    frmGlue window(standIns.services());
    window.FillFromTemplate(QString::fromStdString(dir / "r.bin.tem"));
    const QString newFile = window.txtNew->text();
    // The question is about this path, so the test first makes sure that the prefilled name is the
    // one where the row put its file or folder.
    QCOMPARE(newFile, QString::fromStdString(dir / "r.bin"));
    QSignalSpy finished(&window, &frmGlue::glueFinished);
    QTest::mouseClick(window.cmdGlue, Qt::LeftButton);
    if (asked) {
        QCOMPARE(standIns.messages->questions, QStringList{"r.bin already exists. Replace it?"});
    } else {
        QVERIFY(standIns.messages->questions.isEmpty());
    }
    // Only a question answered with no stops the glue. "A file, no" gives false; "nothing there"
    // and "a folder" give true, since no question came up although their answer is set to no.
    const bool runs = !asked || yes;
    // wait() counts signals that arrive after it is called, which holds because the glue ends
    // through the event loop. When no run is expected, half a second without a signal is the
    // result wanted.
    QCOMPARE(finished.wait(runs ? 10000 : 500), runs);
    // A finished run need not be a successful one: the folder row gets its signal, with false as
    // the argument.
    if (runs) QCOMPARE(finished.first().first().toBool(), glued);
    if (glued) QCOMPARE(ReadBytes(dir / "r.bin"), content);
    if (there == "file" && !glued) QCOMPARE(ReadBytes(dir / "r.bin"), edited);
    if (!runs) QVERIFY(standIns.messages->texts.isEmpty());
    QCOMPARE(window.txtNew->text(), newFile);
    // The button must be usable again after a success, a failure or a no, so that another glue can
    // be started from the same window.
    QVERIFY(window.cmdGlue->isEnabled());
}

void GlueWindowTest::glueThroughButton()
{
    QFETCH(QString, given);
    QFETCH(QStringList, lost);
    QFETCH(QString, note);
    TempDir dir;
    const auto content = quorvel::support::Pattern(3000000);
    quorvel::support::WriteBytes(dir / "movie.avi", content);
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "movie.avi", 0, failure, quorvel::Module1::kPieceSize));
    for (const QString& name : lost) QVERIFY(QFile::remove(QString::fromStdString(dir / name.toStdString())));
    // Taken after the files are removed, so the comparison at the end also requires that a lost
    // piece is still lost: the glue rebuilds it for the copy without writing it into the set.
    const auto setBefore = dir.Listing();

    StandIns standIns;
    frmGlue window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmGlue::glueFinished);
    window.txtTemp->setText(QString::fromStdString(dir / given.toStdString()));
    // The output gets a name that is not in the folder yet, so no question about replacing a file
    // comes up, and the split source stays beside it.
    window.txtNew->setText(QString::fromStdString(dir / "copy.avi"));
    QTest::mouseClick(window.cmdGlue, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    // first().first() is the first argument of the first signal, the success flag.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(standIns.messages->texts.size(), 1);
    const QString text = standIns.messages->texts.front();
    if (note.isEmpty()) {
        QCOMPARE(text, QString("Your File has been Glued"));
    } else {
        // The note is set apart from the success sentence by a blank line. Only part of it is
        // compared, as its full wording differs from row to row.
        QVERIFY2(text.startsWith("Your File has been Glued\n\n") && text.contains(note), qPrintable(text));
    }
    QCOMPARE(ReadBytes(dir / "copy.avi"), content);
    // A glue leaves the set as it found it.
    auto setAfter = dir.Listing();
    // The copy is the one file the glue may add; without it the listing has to equal the one taken
    // before.
    setAfter.erase("copy.avi");
    QCOMPARE(setAfter, setBefore);
}

// The template's box is left empty and the new file's box is filled, so the message can only
// concern the template. The run still reports through glueFinished, and the window stays open for
// another try.
void GlueWindowTest::failureIsShownAndWindowStays()
{
    TempDir dir;
    StandIns standIns;
    frmGlue window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmGlue::glueFinished);
    window.txtNew->setText(QString::fromStdString(dir / "out"));
    QTest::mouseClick(window.cmdGlue, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    // An empty box says what to enter, rather than that "" cannot be opened.
    QCOMPARE(standIns.messages->texts, QStringList{"Enter the path of the set's template (the file whose name ends in "
                                                   "\".tem\"), or choose it with Browse."});
    QVERIFY(window.isVisible());
    // The output path was valid, yet nothing may be created there before the template is known.
    QVERIFY(dir.Listing().empty());
}

void GlueWindowTest::damagedPiecesAreListedReadably_data()
{
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("named");
    QTest::addColumn<QString>("tail");
    QTest::newRow("two") << 2 << 2 << "";
    // Eleven pieces are still listed whole, while fourteen are cut to ten names and a line for the
    // other 14 - 10 = 4.
    QTest::newRow("eleven, all named") << 11 << 11 << "";
    QTest::newRow("fourteen, cut after ten") << 14 << 10 << "and 4 more";
}

// The glue window verifies with the set's checksum file; a long list of
// damaged pieces is cut so that the message box stays readable.
void GlueWindowTest::damagedPiecesAreListedReadably()
{
    QFETCH(int, damaged);
    QFETCH(int, named);
    QFETCH(QString, tail);
    TempDir dir;
    quorvel::support::WriteBytes(dir / "f", quorvel::support::Pattern(2000));
    std::string failure;
    // Without recovery data, so that the damage cannot be rebuilt.
    quorvel::Module1::SplitOptions options;
    options.recoveryPercent = 0;
    QVERIFY(quorvel::Module1::SplitFile(dir / "f", 0, failure, 100, {}, options));
    for (int k = 0; k < damaged; ++k) {
        const std::string piece = dir / ("f.0" + QString::number(k).rightJustified(2, '0').toStdString());
        auto bytes = ReadBytes(piece);
        bytes[50] ^= 1;
        quorvel::support::WriteBytes(piece, bytes);
    }
    StandIns standIns;
    frmGlue window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmGlue::glueFinished);
    window.txtTemp->setText(QString::fromStdString(dir / "f.tem"));
    window.txtNew->setText(QString::fromStdString(dir / "out"));
    QTest::mouseClick(window.cmdGlue, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QCOMPARE(standIns.messages->texts.size(), 1);
    const QString text = standIns.messages->texts.first();
    QVERIFY2(text.startsWith(
                 QString("The file cannot be glued yet: %1 pieces of the set are damaged.\n\nDamaged:").arg(damaged)),
             qPrintable(text));
    // Each by its clean absolute path, on a line of its own.
    QCOMPARE(text.count("\n    " + QString::fromStdString(dir.root()) + "/f.0"), named);
    QVERIFY2(text.contains(tail), qPrintable(text));
    // What to do comes after the list, however long it was.
    QVERIFY2(text.endsWith("The set has no recovery data to rebuild them from, so each one must be found. Find them "
                           "(a sound copy of a damaged piece), put them in " +
                           QString::fromStdString(dir.root()) +
                           " beside the other pieces, and glue again. Nothing was "
                           "written."),
             qPrintable(text));
    QVERIFY(!QFile::exists(QString::fromStdString(dir / "out")));
}

void GlueWindowTest::browseOpensWhereTheBoxPoints_data()
{
    QTest::addColumn<QString>("button");  // "template" or "new file"
    QTest::addColumn<QString>("box");     // relative to the set's folder; empty for an empty box
    QTest::addColumn<QString>("folder");  // relative to the set's folder; "." for the working folder
    for (const char* button : {"template", "new file"}) {
        const QString prefix = QString(button) + ": ";
        // The new file's, beside a template, in the set's folder.
        QTest::newRow(qPrintable(prefix + "empty box")) << button << "" << (QString(button) == "template" ? "." : "");
        QTest::newRow(qPrintable(prefix + "a file of the set")) << button << "movie.avi.tem"
                                                                << "";
        QTest::newRow(qPrintable(prefix + "a file not there yet")) << button << "new.bin"
                                                                   << "";
        QTest::newRow(qPrintable(prefix + "a folder")) << button << "inner"
                                                       << "inner";
        QTest::newRow(qPrintable(prefix + "a folder not there")) << button << "gone/x.tem"
                                                                 << ".";
    }
}

// Each Browse opens where its own box points, whatever the shared dialog
// chose last: the template's Browse in the template's folder, the new
// file's in the new file's.
void GlueWindowTest::browseOpensWhereTheBoxPoints()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkpath(QString::fromStdString(*set_ / "inner")));
    const QString root = QString::fromStdString(set_->root());
    StandIns standIns;
    // The last choice was elsewhere.
    standIns.dialogs->answers = {QString("/usr/bin/env"), std::nullopt};
    frmGlue window(standIns.services());
    QTest::mouseClick(window.cmdpath, Qt::LeftButton);
    if (button != "template") window.txtTemp->setText(root + "/movie.avi.tem");
    const QString inBox = box.isEmpty() ? QString() : root + '/' + box;
    (button == "template" ? window.txtTemp : window.txtNew)->setText(inBox);
    QTest::mouseClick(button == "template" ? window.cmdpath : window.cmdNew, Qt::LeftButton);
    QCOMPARE(standIns.dialogs->calls.size(), 2);
    QCOMPARE(standIns.dialogs->calls[1].save, button != "template");
    QCOMPARE(standIns.dialogs->calls[1].initDir,
             folder == "." ? QDir::currentPath() : QDir::cleanPath(root + '/' + folder));
}

void GlueWindowTest::repairIsOfferedAfterARebuild_data()
{
    QTest::addColumn<QStringList>("lost");
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("repair");
    QTest::addColumn<bool>("offered");
    QTest::newRow("whole set: nothing to offer") << QStringList{} << QStringList{} << "movie.avi.tem" << true << false;
    // A missing checksum file alone is no reason for an offer: no piece had to be rebuilt, and the
    // offer depends on that.
    QTest::newRow("checksum file lost, pieces sound: nothing to offer")
        << QStringList{"movie.avi.sha256"} << QStringList{} << "movie.avi.tem" << true << false;
    QTest::newRow("a piece lost, No: the set still lacks it")
        << QStringList{"movie.avi.001"} << QStringList{} << "movie.avi.tem" << false << true;
    QTest::newRow("a piece lost, Repair: the set is whole again")
        << QStringList{"movie.avi.001"} << QStringList{} << "movie.avi.tem" << true << true;
    QTest::newRow("a piece damaged, Repair")
        << QStringList{} << QStringList{"movie.avi.002"} << "movie.avi.tem" << true << true;
    // With the template gone too, both the glue and the repair start from the recovery file, and
    // the repair has to write the template again as well.
    QTest::newRow("template and a piece lost, Repair from a recovery file")
        << QStringList{"movie.avi.tem", "movie.avi.000"} << QStringList{} << "movie.avi.rec000" << true << true;
}

// After a glue that rebuilt pieces, the message says that the set itself
// still lacks them and offers the repair; Repair the Set puts them back and
// says what it did, No leaves the set as the glue found it.
void GlueWindowTest::repairIsOfferedAfterARebuild()
{
    QFETCH(QStringList, lost);
    QFETCH(QStringList, damaged);
    QFETCH(QString, given);
    QFETCH(bool, repair);
    QFETCH(bool, offered);
    TempDir dir;
    const auto content = quorvel::support::Pattern(3000000);
    quorvel::support::WriteBytes(dir / "movie.avi", content);
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "movie.avi", 0, failure, quorvel::Module1::kPieceSize));
    // The source goes before the listing is taken, so that "whole" holds the files of the set and
    // nothing else. It is what the repaired folder is compared with.
    QVERIFY(QFile::remove(QString::fromStdString(dir / "movie.avi")));
    const auto whole = dir.Listing();
    std::map<std::string, quorvel::support::Bytes> original;
    // The bytes are kept along with the names, because a repaired piece of the right name could
    // still have the wrong content.
    for (const auto& name : whole) original[name] = ReadBytes(dir / name);
    for (const QString& name : lost) QVERIFY(QFile::remove(QString::fromStdString(dir / name.toStdString())));
    for (const QString& name : damaged) {
        auto bytes = ReadBytes(dir / name.toStdString());
        // A single changed bit: the file is present and has its full length, so the glue must find
        // the damage by checksum before it can rebuild the piece.
        bytes[1000] ^= 1;
        quorvel::support::WriteBytes(dir / name.toStdString(), bytes);
    }
    const auto setBefore = dir.Listing();

    StandIns standIns;
    // Here the answer goes to the repair offer. The output "copy.avi" does not exist yet, so no
    // question about replacing it comes first and uses the same answer.
    standIns.messages->answerYes = repair;
    frmGlue window(standIns.services());
    window.show();
    QSignalSpy glued(&window, &frmGlue::glueFinished);
    // Both spies are set before the click, since a yes to the offer lets the repair start with no
    // further action by the test.
    QSignalSpy repaired(&window, &frmGlue::repairFinished);
    window.txtTemp->setText(QString::fromStdString(dir / given.toStdString()));
    window.txtNew->setText(QString::fromStdString(dir / "copy.avi"));
    QTest::mouseClick(window.cmdGlue, Qt::LeftButton);
    QVERIFY(glued.wait(10000));
    // The glue succeeds in all the rows: what was lost or damaged is rebuilt for the copy, whether
    // or not the set is repaired afterwards.
    QCOMPARE(glued.first().first().toBool(), true);
    QCOMPARE(ReadBytes(dir / "copy.avi"), content);
    QCOMPARE(standIns.messages->offers, offered ? QStringList{"&Repair the Set"} : QStringList{});
    const QString glueText = standIns.messages->texts.value(0);
    QVERIFY2(glueText.startsWith("Your File has been Glued"), qPrintable(glueText));
    QCOMPARE(glueText.contains(QString::fromUtf8(quorvel::desktop::kRepairOffer)), offered);
    if (offered) {
        // Every rebuilt piece named, then what that means for the set.
        for (const QString& name : lost + damaged)
            if (!name.endsWith(".tem")) QVERIFY2(glueText.contains(name + "\""), qPrintable(glueText));
        QVERIFY(glueText.contains("still lacks"));
        QVERIFY(glueText.contains("one more lost or damaged piece"));
    }
    // Nothing offered or No chosen: no repair may report, the glue's message stays the only one,
    // and apart from the copy the folder is as the glue found it, with its gaps.
    if (!offered || !repair) {
        QCOMPARE(repaired.wait(500), false);
        QCOMPARE(standIns.messages->texts.size(), 1);
        auto after = dir.Listing();
        after.erase("copy.avi");
        QCOMPARE(after, setBefore);
        return;
    }
    QVERIFY(repaired.wait(10000));
    QCOMPARE(repaired.first().first().toBool(), true);
    QCOMPARE(standIns.messages->texts.size(), 2);
    // The first text belongs to the glue, the second to the repair.
    const QString repairText = standIns.messages->texts[1];
    QVERIFY2(repairText.startsWith("The set is whole again\n\n"), qPrintable(repairText));
    // The repair names the pieces by full path after the word "rebuilt". The template is left out
    // here too; the comparison of the folder below covers it.
    for (const QString& name : lost + damaged)
        if (!name.endsWith(".tem"))
            QVERIFY2(repairText.contains("rebuilt \"" + QString::fromStdString(dir / name.toStdString())),
                     qPrintable(repairText));
    // The set is what the split wrote, byte for byte.
    auto after = dir.Listing();
    after.erase("copy.avi");
    QCOMPARE(after, whole);
    for (const auto& name : whole) QCOMPARE(ReadBytes(dir / name), original[name]);
    // After the repair the window must be ready for another glue, just as after a glue without
    // one.
    QVERIFY(window.cmdGlue->isEnabled());
}

// The three endings leave the same held repair in different ways: it finishes, the dialog's Cancel
// stops it, or closing the window does.
void GlueWindowTest::repairRunsWithTheProgressDialog_data()
{
    QTest::addColumn<QString>("ending");  // "done", "cancelled" or "window closed"
    QTest::addColumn<QString>("shown");   // the outcome's text; empty when the window closes
    QTest::newRow("done") << "done"
                          << "The set is whole again\n\nrebuilt \"x.001\"";
    QTest::newRow("cancelled") << "cancelled"
                               << "Stopped";
    QTest::newRow("window closed") << "window closed" << QString();
}

// The repair runs as the glue did: off the window thread, with the progress
// dialog and its Cancel, and asks before the window closes.
void GlueWindowTest::repairRunsWithTheProgressDialog()
{
    QFETCH(QString, ending);
    QFETCH(QString, shown);
    StandIns standIns;
    WindowServices services = standIns.services();
    services.progressDelayMs = 0;
    services.glue = [](const std::string&, const std::string&, std::string&, quorvel::Module1::GlueReport& report,
                       const quorvel::Progress&) {
        report = {"1 piece was rebuilt from the recovery data: \"x.001\"", {"x.001"}, {}};
        return true;
    };
    auto held = std::make_shared<HeldRun>();
    services.repair = [held](const std::string& templatePath, std::string& failure, const quorvel::Progress& progress) {
        const bool done = templatePath == "/sets/x.tem" && held->Run(failure, progress);
        if (done) failure = "rebuilt \"x.001\"";
        return done;
    };
    standIns.messages->answerYes = true;
    QPointer<frmGlue> window = new frmGlue(services);
    window->show();
    QSignalSpy repaired(window.data(), &frmGlue::repairFinished);
    window->txtTemp->setText("/sets/x.tem");
    window->txtNew->setText("/nowhere/x");
    QTest::mouseClick(window->cmdGlue, Qt::LeftButton);
    QTRY_COMPARE(held->started.load(), 1);
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY((progress = window->findChild<QProgressDialog*>()) && progress->isVisible());
    QTRY_VERIFY2(progress->labelText().startsWith("Repairing the set...\n"), qPrintable(progress->labelText()));
    if (ending == "done") {
        held->release = true;
    } else if (ending == "cancelled") {
        progress->findChild<QPushButton*>()->click();
    } else {
        window->close();
        QCOMPARE(standIns.messages->questions, QStringList{"A repair is running. Stop it and close the window?"});
    }
    if (shown.isEmpty()) {
        QTRY_VERIFY(window.isNull());
        QCOMPARE(standIns.messages->texts.size(), 1);
        return;
    }
    QVERIFY(repaired.wait(10000));
    QCOMPARE(repaired.first().first().toBool(), ending == "done");
    QCOMPARE(standIns.messages->texts.size(), 2);
    QCOMPARE(standIns.messages->texts[1], shown);
    QVERIFY(!window->findChild<QProgressDialog*>() || !window->findChild<QProgressDialog*>()->isVisible());
    delete window;
}

void GlueWindowTest::shortfallSaysWhatToDoNext_data()
{
    QTest::addColumn<int>("lost");
    QTest::addColumn<bool>("outputThere");
    QTest::newRow("three lost, no file there") << 3 << false;
    QTest::newRow("three lost, a file there") << 3 << true;
    QTest::newRow("twenty lost: the list cut, the way on kept") << 20 << false;
}

// Beyond the recovery data: the message names what is lost, says the file
// cannot be glued yet and why, and what to do next, in a person's words and
// never the command line's; a file that was there is left as it was; a
// long list is cut, never the lines after it.
void GlueWindowTest::shortfallSaysWhatToDoNext()
{
    QFETCH(int, lost);
    QFETCH(bool, outputThere);
    TempDir dir;
    // 20 pieces of 100 bytes, one group with one recovery block.
    quorvel::support::WriteBytes(dir / "f", quorvel::support::Pattern(2000));
    std::string failure;
    quorvel::Module1::SplitOptions options;
    options.recoveryPercent = 5;
    QVERIFY2(quorvel::Module1::SplitFile(dir / "f", 0, failure, 100, {}, options), failure.c_str());
    for (int k = 0; k < lost; ++k)
        QVERIFY(QFile::remove(
            QString::fromStdString(dir / ("f.0" + QString::number(k).rightJustified(2, '0').toStdString()))));
    if (outputThere) quorvel::support::WriteBytes(dir / "out", {1, 2, 3});
    StandIns standIns;
    // Replace it, if there.
    standIns.messages->answerYes = true;
    frmGlue window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmGlue::glueFinished);
    window.txtTemp->setText(QString::fromStdString(dir / "f.tem"));
    window.txtNew->setText(QString::fromStdString(dir / "out"));
    QTest::mouseClick(window.cmdGlue, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(standIns.messages->texts.size(), 1);
    const QString text = standIns.messages->texts.first();
    QVERIFY2(
        text.startsWith(QString("The file cannot be glued yet: %1 pieces of the set are missing.\n\nMissing:\n    " +
                                QString::fromStdString(dir / "f.000"))
                            .arg(lost)),
        qPrintable(text));
    QVERIFY2(text.endsWith(QString("The set's recovery data can make up for some of them, but not for all: at least "
                                   "%1 of them must be found. Find them, put them in %2 beside the other pieces, and "
                                   "glue again. Nothing was written.")
                               .arg(lost - 1)
                               .arg(QString::fromStdString(dir.root()))),
             qPrintable(text));
    QVERIFY2(!text.contains("quorvel-cli"), qPrintable(text));
    QCOMPARE(text.contains(" more\n"), lost > 11);
    QCOMPARE(QFile::exists(QString::fromStdString(dir / "out")), outputThere);
    if (outputThere) QCOMPARE(ReadBytes(dir / "out"), (quorvel::support::Bytes{1, 2, 3}));
}

QTEST_MAIN(GlueWindowTest)
#include "glue_window_test.moc"
