// The split and glue windows as a person meets them during a long run: the
// busy cursor, the progress text, the dialog gone before the outcome,
// closing the window mid-run, and Enter on a focused button.

#include "background_operation.h"
#include "file_bytes.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplit.h"
#include "stand_ins.h"
#include "temp_dir.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using quorvel::support::Exists;
using quorvel::support::TempDir;

namespace {

// A sparse file far too large to split in the time a test waits.
std::string HugeFile(const TempDir& dir)
{
    const std::string path = dir / "huge.bin";
    quorvel::support::WriteSparseFile(path, std::uint64_t{30} << 30);
    return path;
}

QProgressDialog* WaitForProgress(QWidget* window)
{
    QProgressDialog* progress = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] { return (progress = window->findChild<QProgressDialog*>()) && progress->isVisible(); }, 10000);
    return shown ? progress : nullptr;
}

// As a person does it: the dialog's Cancel button.
void PressCancel(QProgressDialog* progress)
{
    if (auto* cancel = progress->findChild<QPushButton*>()) QTest::mouseClick(cancel, Qt::LeftButton);
}

}  // namespace

class TaskWindowTest : public QObject {
    Q_OBJECT
private slots:
    void progressText_data();
    void progressText();
    void progressFromClickToOutcome();
    void closingDuringARun_data();
    void closingDuringARun();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
};

void TaskWindowTest::progressText_data()
{
    QTest::addColumn<qulonglong>("done");
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("under way") << 412'000'000ull << 1'000'000'000ull << 0.5 << "412 MB of 1.0 GB, 824 MB/s, 1 s left";
    QTest::newRow("just begun") << 0ull << 3'000'000'000ull << 0.0 << "0 MB of 3.0 GB";
    QTest::newRow("minutes left") << 1'000'000'000ull << 31'000'000'000ull << 10.0
                                  << "1.0 GB of 31.0 GB, 100 MB/s, 5 min left";
    QTest::newRow("done") << 5'000'000ull << 5'000'000ull << 2.0 << "5 MB of 5 MB, 3 MB/s, 0 s left";
}

void TaskWindowTest::progressText()
{
    QFETCH(qulonglong, done);
    QFETCH(qulonglong, total);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(BackgroundOperation::ProgressText(done, total, seconds), text);
}

// From the click a busy cursor; then the progress dialog with speed and
// time left, and the cursor back; after Cancel the dialog is gone before the
// outcome's message box opens (the tests' box does not block, so it notes
// what else is on screen as it opens).
void TaskWindowTest::progressFromClickToOutcome()
{
    TempDir dir;
    StandIns standIns;
    frmSplit window(standIns.services());
    window.show();
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    window.txtSplit->setText(QString::fromStdString(HugeFile(dir)));
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QProgressDialog* progress = WaitForProgress(&window);
    QVERIFY(progress);
    QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY_WITH_TIMEOUT(progress->labelText().contains(" MB/s, "), 5000);
    PressCancel(progress);
    QVERIFY(finished.wait(30000));
    QCOMPARE(standIns.messages->texts.size(), 1);
    QCOMPARE(standIns.messages->progressShownBeside, 0);
}

void TaskWindowTest::closingDuringARun_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("no: the run goes on") << false;
    QTest::newRow("yes: stopped and closed") << true;
}

void TaskWindowTest::closingDuringARun()
{
    QFETCH(bool, stop);
    TempDir dir;
    const std::string source = HugeFile(dir);
    StandIns standIns;
    standIns.messages->answerYes = stop;
    QPointer<frmSplit> window = new frmSplit(standIns.services());
    window->show();
    QSignalSpy finished(window.data(), &frmSplit::splitFinished);
    window->txtSplit->setText(QString::fromStdString(source));
    QTest::mouseClick(window->cmdSplit, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Exists(source + ".000"), 10000);

    window->close();
    QCOMPARE(standIns.messages->questions, QStringList{"A split is running. Stop it and close the window?"});
    if (!stop) {
        QTest::qWait(300);
        QVERIFY(window && window->isVisible());
        QCOMPARE(finished.count(), 0);
        // Cancel, to end the test.
        QProgressDialog* progress = WaitForProgress(window);
        QVERIFY(progress);
        PressCancel(progress);
        QVERIFY(finished.wait(30000));
        window->close();
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || !window->isVisible(), 30000);
    QVERIFY2(standIns.messages->texts.isEmpty(), "closing asked for no outcome");
    QCOMPARE(dir.Listing(), std::set<std::string>{"huge.bin"});
}

void TaskWindowTest::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    QTest::newRow("Space, as before") << int(Qt::Key_Space);
}

void TaskWindowTest::enterPressesTheFocusedButton()
{
    QFETCH(int, key);
    StandIns standIns;
    const std::vector<std::pair<QPointer<QWidget>, const char*>> cases = {
        {new frmQuorvel(standIns.services()), "cmdSplit"},
        {new frmSplit(standIns.services()), "cmdPath"},
        {new frmGlue(standIns.services()), "cmdNew"},
    };
    for (const auto& [window, name] : cases) {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* button = window->findChild<QPushButton*>(name);
        QVERIFY(button);
        QSignalSpy clicked(button, &QPushButton::clicked);
        button->setFocus();
        QTest::keyClick(button, Qt::Key(key));
        QTRY_COMPARE(clicked.count(), 1);
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
}

QTEST_MAIN(TaskWindowTest)
#include "task_window_test.moc"
