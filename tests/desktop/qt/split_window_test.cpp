// The split window: Browse, a real split through its button, failures, and
// a long split shown with progress and stopped with Cancel.

#include "background_operation.h"
#include "file_bytes.h"
#include "frmSplit.h"
#include "stand_ins.h"
#include "temp_dir.h"

#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <filesystem>

using quorvel::support::Exists;
using quorvel::support::ReadBytes;
using quorvel::support::TempDir;

class SplitWindowTest : public QObject {
    Q_OBJECT
private slots:
    void browse_data();
    void browse();
    void browseSelectsTheFileARelativeBoxNames();
    void splitThroughButton();
    void failureIsShownAndCreatesNothing_data();
    void failureIsShownAndCreatesNothing();
    void tooLargeFileNamesTheCommandThatSplitsIt();
    void droppedFileFillsPathBox();
    void longSplitShowsProgressAndCancelStopsIt();
    void stopSignalAbandonsTheRunAndLeavesNothing();
};

// A row holds one entry in `answers` and one in `folders` for each click on Browse; std::nullopt
// is Cancel.
void SplitWindowTest::browse_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QVector<std::optional<QString>>>("answers");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("folders");  // where each dialog opened; "." the working folder
    using Answers = QVector<std::optional<QString>>;
    QTest::newRow("file chosen") << "old" << Answers{QString("/data/movie.avi")} << "/data/movie.avi"
                                 << QStringList{"."};
    // Cancel leaves the box as it was, whatever the dialog held before.
    QTest::newRow("cancel leaves what was typed") << "typed" << Answers{std::nullopt} << "typed" << QStringList{"."};
    // The second click finds /a/b.bin in the box and still expects the working folder, unlike the
    // /etc/passwd row below, so this row counts on the machine having no folder /a.
    QTest::newRow("cancel keeps the last choice")
        << "" << Answers{QString("/a/b.bin"), std::nullopt} << "/a/b.bin" << QStringList{".", "."};
    // The dialog opens where the box points.
    QTest::newRow("a file in the box: its folder")
        << "/tmp/movie.avi" << Answers{std::nullopt} << "/tmp/movie.avi" << QStringList{"/tmp"};
    QTest::newRow("a folder in the box: the folder")
        << "/tmp" << Answers{std::nullopt} << "/tmp" << QStringList{"/tmp"};
    // A file that is there on every system: a name made up in /tmp may be
    // another program's folder.
    QTest::newRow("each time from the box") << "/etc/passwd" << Answers{QString("/usr/bin/env"), std::nullopt}
                                            << "/usr/bin/env" << QStringList{"/etc", "/usr/bin"};
}

void SplitWindowTest::browse()
{
    QFETCH(QString, before);
    QFETCH(QVector<std::optional<QString>>, answers);
    QFETCH(QString, after);
    QFETCH(QStringList, folders);
    StandIns standIns;
    standIns.dialogs->answers = answers;
    frmSplit window(standIns.services());
    window.txtSplit->setText(before);
    // The scripted dialog returns at once, so each click is finished before the next, and each
    // takes the next answer from the front of the list.
    for (int i = 0; i < answers.size(); ++i) QTest::mouseClick(window.cmdPath, Qt::LeftButton);
    QCOMPARE(window.txtSplit->text(), after);
    // One dialog serves the window however often Browse is clicked: the rows with two answers also
    // expect 1 here.
    QCOMPARE(standIns.dialogs->dialogsMade, 1);
    // Must come before the loop: a failed QCOMPARE leaves the test, which keeps calls[i] in range.
    QCOMPARE(standIns.dialogs->calls.size(), folders.size());
    for (int i = 0; i < folders.size(); ++i) {
        const auto& call = standIns.dialogs->calls[i];
        QCOMPARE(call.filter, QString("All Files (*.*)|*.*|"));
        QCOMPARE(call.filterIndex, 2);
        QVERIFY(!call.save);
        QCOMPARE(call.initDir, folders[i] == "." ? QDir::currentPath() : folders[i]);
    }
}

// A relative path with a folder in the box: the dialog opens in that
// folder, with the file selected there (not in a folder of the same name
// inside it).
void SplitWindowTest::browseSelectsTheFileARelativeBoxNames()
{
    TempDir dir;
    QVERIFY(QDir().mkpath(QString::fromStdString(dir / "sets")));
    quorvel::support::WriteBytes(dir / "sets/movie.avi", {1});
    const QString root = QDir(QString::fromStdString(dir.root())).canonicalPath();
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    StandIns standIns;
    standIns.dialogs->answers = {std::nullopt};
    frmSplit window(standIns.services());
    window.txtSplit->setText("sets/movie.avi");
    QTest::mouseClick(window.cmdPath, Qt::LeftButton);
    QDir::setCurrent(saved);
    QCOMPARE(standIns.dialogs->calls.size(), 1);
    QCOMPARE(standIns.dialogs->calls[0].initDir, root + "/sets");
    QCOMPARE(standIns.dialogs->calls[0].fileName, root + "/sets/movie.avi");
}

void SplitWindowTest::splitThroughButton()
{
    TempDir dir;
    quorvel::support::WriteBytes(dir / "movie.avi", quorvel::support::Pattern(1350002));
    StandIns standIns;
    WindowServices services = standIns.services();
    // However slow the machine, this split is "short": no progress dialog.
    services.progressDelayMs = 3'600'000;
    frmSplit window(services);
    window.show();
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    window.txtSplit->setText(QString::fromStdString(dir / "movie.avi"));
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    // The success message, then what the set survives, the percentage
    // never on a line of its own.
    QCOMPARE(
        standIns.messages->texts,
        QStringList{"The file has know been Split\n\nIt can be glued even if 1 of its pieces is lost or damaged."});
    QCOMPARE(ReadBytes(dir / "movie.avi.000").size(), 1350014u);
    QCOMPARE(ReadBytes(dir / "movie.avi.001").size(), 16u);
    QVERIFY(Exists(dir / "movie.avi.tem"));
    QVERIFY2(Exists(dir / "movie.avi.sha256"), "the window always writes the checksum file");
    QVERIFY2(Exists(dir / "movie.avi.rec000"), "and the recovery data");
    QVERIFY2(!window.findChild<QProgressDialog*>(), "a short split showed no progress");
}

void SplitWindowTest::failureIsShownAndCreatesNothing_data()
{
    QTest::addColumn<QString>("name");  // in the test folder; empty for an empty box
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty path") << "" << qint64(0) << "Enter the path of the file to split, or choose it with Browse.";
    // The upper edge of the refusal: one byte more, 1350002, is the length splitThroughButton()
    // splits.
    QTest::newRow("largest refused") << "f" << qint64(1350001) << "File Is Too Small";
    QTest::newRow("tiny") << "f" << qint64(3) << "File Is Too Small";
}

void SplitWindowTest::failureIsShownAndCreatesNothing()
{
    QFETCH(QString, name);
    QFETCH(qint64, length);
    QFETCH(QString, message);
    TempDir dir;
    if (!name.isEmpty()) quorvel::support::WriteBytes(dir / name.toStdString(), quorvel::support::Pattern(length));
    // Taken after the source is written, so an equal listing at the end means that the source is
    // still there and nothing was added.
    const auto before = dir.Listing();
    StandIns standIns;
    frmSplit window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    window.txtSplit->setText(name.isEmpty() ? QString() : QString::fromStdString(dir / name.toStdString()));
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    // This holds for the empty path too: a refusal before any work still has to end in
    // splitFinished.
    QVERIFY(finished.wait(10000));
    QCOMPARE(standIns.messages->texts, QStringList{message});
    QCOMPARE(dir.Listing(), before);
    QVERIFY(window.isVisible());
}

// A file past what the window's piece size can split is refused before
// any run starts, with its size, the window's limit and the command that
// splits it, quoted for pasting.
void SplitWindowTest::tooLargeFileNamesTheCommandThatSplitsIt()
{
    TempDir dir;
    const std::string source = dir / "disk image.img";
    quorvel::support::WriteSparseFile(source, 50'000'000'000ull);
    StandIns standIns;
    WindowServices services = standIns.services();
    int runs = 0;
    services.split = [&runs](const std::string&, std::string&, quorvel::Module1::SplitReport&,
                             const quorvel::Progress&) { return ++runs, true; };
    frmSplit window(services);
    window.show();
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    window.txtSplit->setText(QString::fromStdString(source));
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(runs, 0);
    QCOMPARE(standIns.messages->texts.size(), 1);
    const QString said = standIns.messages->texts.first();
    for (const QString& part :
         {QString("\"disk image.img\" is 50.0\u00A0GB"), QString("files of up to 44.2\u00A0GB"),
          QString("pieces of 1,525,926\u00A0bytes"),
          QString("\n    quorvel-cli split --piece-size=1525926 '%1'").arg(QString::fromStdString(source))})
        QVERIFY2(said.contains(part), qPrintable(said));
    QCOMPARE(dir.Listing(), std::set<std::string>{"disk image.img"});
}

void SplitWindowTest::droppedFileFillsPathBox()
{
    StandIns standIns;
    frmSplit window(standIns.services());
    // Text already in the box shows that the drop replaces it instead of inserting into it.
    window.txtSplit->setText("typed");
    QMimeData data;
    // The space tells a local path from a URL, which would carry it as %20.
    data.setUrls({QUrl::fromLocalFile("/home/user/big file.iso")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.txtSplit, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.txtSplit, &drop);
    QCOMPARE(window.txtSplit->text(), QString("/home/user/big file.iso"));
}

// A sparse file of 30 GiB takes far longer than half a second to split.
void SplitWindowTest::longSplitShowsProgressAndCancelStopsIt()
{
    TempDir dir;
    const std::string source = dir / "huge.bin";
    // 30 << 30 is 32212254720, more than 32 bits hold, hence the 64-bit operand.
    quorvel::support::WriteSparseFile(source, std::uint64_t{30} << 30);
    StandIns standIns;
    frmSplit window(standIns.services());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    window.txtSplit->setText(QString::fromStdString(source));
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);

    // While it runs the window takes no input.
    QTest::keyClicks(window.txtSplit, "xyz");
    QCOMPARE(window.txtSplit->text(), QString::fromStdString(source));
    window.close();
    QVERIFY(window.isVisible());

    QProgressDialog* progress = nullptr;
    // The macro evaluates this again and again, so `progress` is looked up afresh until the dialog
    // exists and is visible.
    QTRY_VERIFY_WITH_TIMEOUT((progress = window.findChild<QProgressDialog*>()) && progress->isVisible(), 5000);
    // Beside the dialog, the window's own buttons still do nothing.
    QTest::mouseClick(window.cmdPath, Qt::LeftButton);
    QCOMPARE(standIns.dialogs->calls.size(), 0);
    // Wait for reported work, so that Cancel interrupts a split already under way.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 10000);
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    // The close question went into `questions`, so `texts` holds the outcome alone.
    QCOMPARE(standIns.messages->texts.size(), 1);
    QVERIFY2(standIns.messages->texts.first().contains("stopped"), qPrintable(standIns.messages->texts.first()));
    QVERIFY2(standIns.messages->texts.first().contains("nothing it wrote was kept"),
             qPrintable(standIns.messages->texts.first()));
    QCOMPARE(dir.Listing(), std::set<std::string>{"huge.bin"});
}

// SIGINT, SIGTERM or SIGHUP ends the program through AbandonAll(): the run
// stops and cleans up, and no message is shown.
void SplitWindowTest::stopSignalAbandonsTheRunAndLeavesNothing()
{
    TempDir dir;
    const std::string source = dir / "huge.bin";
    quorvel::support::WriteSparseFile(source, std::uint64_t{30} << 30);
    StandIns standIns;
    frmSplit window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    window.txtSplit->setText(QString::fromStdString(source));
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    // The set is written in the split's private folder until it is whole.
    const auto writing = [&dir] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
            if (entry.path().filename().string().rfind(".quorvel-split-", 0) == 0 &&
                std::filesystem::exists(entry.path() / "huge.bin.001"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(writing(), 10000);
    BackgroundOperation::AbandonAll();
    QCOMPARE(dir.Listing(), std::set<std::string>{"huge.bin"});
    // The run's end, had it been posted, is delivered now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QVERIFY(standIns.messages->texts.isEmpty());
}

// Supplies main() with the application object that widgets need. The .moc is included below
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(SplitWindowTest)
#include "split_window_test.moc"
