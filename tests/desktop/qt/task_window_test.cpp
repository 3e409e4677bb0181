// The split and glue windows as a person meets them during a long run: the
// busy cursor, the progress text, the dialog gone before the outcome,
// closing the window mid-run, a notification when a long run ends unseen,
// and Enter on a focused button.

#include "background_operation.h"
#include "file_bytes.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplit.h"
#include "stand_ins.h"
#include "task_window.h"
#include "temp_dir.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>

#include <atomic>

#include <thread>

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
    void cancelIsPressedOnce();
    void progressFromClickToOutcome();
    void closingDuringARun_data();
    void closingDuringARun();
    void runEndingWhileAskingClosesTheWindow_data();
    void runEndingWhileAskingClosesTheWindow();
    void anAnswerCountsForItsRunOnly();
    void longRunEndingUnseenNotifies_data();
    void longRunEndingUnseenNotifies();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterInAPathBoxPressesTheWindowsButton_data();
    void enterInAPathBoxPressesTheWindowsButton();
    void ctrlWClosesAsTheCloseBoxDoes_data();
    void ctrlWClosesAsTheCloseBoxDoes();
};

// A stop that takes a while (the pieces written are being removed): Cancel
// is disabled once pressed, and the removal shows with its count.
void TaskWindowTest::cancelIsPressedOnce()
{
    StandIns standIns;
    WindowServices services = standIns.services();
    services.progressDelayMs = 0;
    std::atomic<int> stopsHeard{0};
    services.split = [&stopsHeard](const std::string&, std::string& failure, quorvel::Module1::SplitReport&,
                                   const quorvel::Progress& progress) {
        while (progress(1, 2, quorvel::Phase::Copying)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++stopsHeard;
        for (std::uint64_t removed = 0; removed <= 40; ++removed) {
            (void)progress(removed, 40, quorvel::Phase::Removing);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        failure = "The split was stopped before it finished";
        return false;
    };
    frmSplit window(services);
    window.show();
    QSignalSpy finished(&window, &frmSplit::splitFinished);
    NamePathBoxes(&window);
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QProgressDialog* progress = WaitForProgress(&window);
    QVERIFY(progress);
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel && cancel->isEnabled());
    PressCancel(progress);
    QVERIFY(!cancel->isEnabled());
    QTRY_VERIFY(progress->labelText().contains("Removing what was written: "));
    QVERIFY(progress->labelText().startsWith("Stopping..."));
    QVERIFY(finished.wait(10000));
    QCOMPARE(stopsHeard.load(), 1);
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
    NamePathBoxes(&window);
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QProgressDialog* progress = WaitForProgress(&window);
    QVERIFY(progress);
    QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY_WITH_TIMEOUT(progress->labelText().contains(QString("\u00A0MB/s, ")), 5000);
    PressCancel(progress);
    QVERIFY(finished.wait(30000));
    QCOMPARE(standIns.messages->texts.size(), 1);
    QCOMPARE(standIns.messages->progressShownBeside, 0);
}

namespace {

// A split or glue window running a held run, with its progress dialog up
// when `withProgress`.
struct HeldWindow {
    StandIns standIns;
    QPointer<TaskWindow> window;
    QPointer<QProgressDialog> progress;

    explicit HeldWindow(const QString& kind)
    {
        standIns.held = std::make_shared<HeldRun>();
        standIns.messages->holdQuestions = true;
        if (kind == "split")
            window = new frmSplit(standIns.services());
        else
            window = new frmGlue(standIns.services());
        window->show();
    }
    ~HeldWindow()
    {
        if (!window) return;
        standIns.held->release = true;
        // The window waits for its run as it goes.
        (void)QTest::qWaitFor([this] { return !window || !window->findChild<BackgroundOperation*>()->isRunning(); },
                              10000);
        delete window;
    }
    bool Start(bool withProgress)
    {
        NamePathBoxes(window.data());
        QTest::mouseClick(window->findChild<QPushButton*>(window->objectName() == "frmSplit" ? "cmdSplit" : "cmdGlue"),
                          Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return standIns.held->started == 1; }, 5000)) return false;
        if (withProgress) progress = WaitForProgress(window);
        return !withProgress || progress;
    }
    bool ProgressShown() const
    {
        auto* dialog = window ? window->findChild<QProgressDialog*>() : nullptr;
        return dialog && dialog->isVisible();
    }
};

}  // namespace

// Closing during a run asks, whenever and however the window is closed; the
// progress dialog keeps out of the way while the question is open; No lets
// the run go on to its outcome, Yes stops it and closes with no outcome.
void TaskWindowTest::closingDuringARun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withProgress");
    QTest::addColumn<QString>("closed");
    QTest::addColumn<bool>("stop");
    QTest::newRow("split, at once, window, no") << "split" << false << "window" << false;
    QTest::newRow("split, at once, window, yes") << "split" << false << "window" << true;
    QTest::newRow("split, with progress, window, no") << "split" << true << "window" << false;
    QTest::newRow("split, with progress, window, yes") << "split" << true << "window" << true;
    QTest::newRow("split, with progress, progress dialog, no") << "split" << true << "progress dialog" << false;
    QTest::newRow("glue, with progress, progress dialog, yes") << "glue" << true << "progress dialog" << true;
    QTest::newRow("glue, at once, window, yes") << "glue" << false << "window" << true;
}

void TaskWindowTest::closingDuringARun()
{
    QFETCH(QString, kind);
    QFETCH(bool, withProgress);
    QFETCH(QString, closed);
    QFETCH(bool, stop);
    HeldWindow held(kind);
    QVERIFY(held.Start(withProgress));
    const QString question = kind == "split" ? "A split is running. Stop it and close the window?"
                                             : "A glue is running. Stop it and close the window?";

    closed == "window" ? held.window->close() : held.progress->close();
    QCOMPARE(held.standIns.messages->questions, QStringList{question});
    QVERIFY(held.standIns.messages->QuestionOpen());
    QVERIFY(held.window->isVisible());
    // The question keeps the keyboard: no progress dialog over it, also
    // when the half second passes while it is open.
    PassProgressDelay(held.window);
    QVERIFY(!held.ProgressShown());
    // Closed again while asking: still the one question.
    held.window->close();
    QCOMPARE(held.standIns.messages->questions.size(), 1);

    held.standIns.messages->Answer(stop);
    if (stop) {
        QTRY_VERIFY_WITH_TIMEOUT(held.window.isNull() || !held.window->isVisible(), 10000);
        QVERIFY2(held.standIns.messages->texts.isEmpty(), "closing asked for no outcome");
        return;
    }
    QTRY_VERIFY(held.ProgressShown());
    // Whatever the answer set going has run.
    QCoreApplication::processEvents();
    QVERIFY(held.window->isVisible());
    held.standIns.held->release = true;
    QTRY_COMPARE_WITH_TIMEOUT(held.standIns.messages->texts.size(), 1, 10000);
    QVERIFY(held.window->isVisible());
}

// The run ends while the user is being asked: the question goes by itself
// and the window closes, as the user asked, whatever the outcome.
void TaskWindowTest::runEndingWhileAskingClosesTheWindow_data()
{
    QTest::addColumn<bool>("outcome");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

void TaskWindowTest::runEndingWhileAskingClosesTheWindow()
{
    QFETCH(bool, outcome);
    HeldWindow held("split");
    QVERIFY(held.Start(true));
    held.window->close();
    QVERIFY(held.standIns.messages->QuestionOpen());
    held.standIns.held->outcome = outcome;
    held.standIns.held->release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!held.standIns.messages->QuestionOpen(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(held.window.isNull() || !held.window->isVisible(), 10000);
    QVERIFY(held.standIns.messages->texts.isEmpty());
}

// An answer is about its own run: after No, the next run ends with its
// outcome shown and the window open; a question taken back answers nothing.
void TaskWindowTest::anAnswerCountsForItsRunOnly()
{
    HeldWindow held("glue");
    QVERIFY(held.Start(false));
    held.window->close();
    held.standIns.messages->Answer(false);
    held.standIns.held->release = true;
    QTRY_COMPARE_WITH_TIMEOUT(held.standIns.messages->texts.size(), 1, 10000);

    held.standIns.held->started = 0;
    QVERIFY(held.Start(false));
    held.standIns.held->release = true;
    QTRY_COMPARE_WITH_TIMEOUT(held.standIns.messages->texts.size(), 2, 10000);
    QVERIFY(held.window && held.window->isVisible());
    QCOMPARE(held.standIns.messages->questions.size(), 1);
}

// A run that took long and ended while the user was in another window is
// worth a notification with the outcome; a short one, or one the user
// watched end, is not. The message box comes either way.
void TaskWindowTest::longRunEndingUnseenNotifies_data()
{
    QTest::addColumn<bool>("longRun");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("outcome");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("long, elsewhere, done")
        << true << true << true << QStringList{"Split: The file has know been Split"};
    QTest::newRow("long, elsewhere, failed") << true << true << false << QStringList{"Split: Held run failed"};
    QTest::newRow("long, watched") << true << false << true << QStringList{};
    QTest::newRow("short, elsewhere") << false << true << true << QStringList{};
}

void TaskWindowTest::longRunEndingUnseenNotifies()
{
    QFETCH(bool, longRun);
    QFETCH(bool, elsewhere);
    QFETCH(bool, outcome);
    QFETCH(QStringList, notes);
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    standIns.held->outcome = outcome;
    WindowServices services = standIns.services();
    services.longRunMs = 200;
    const TestClock clock;
    services.clockMs = clock.Ms();
    frmSplit window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    NamePathBoxes(&window);
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QTRY_COMPARE(standIns.held->started.load(), 1);
    QWidget other;
    if (elsewhere) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    clock.Advance(longRun ? 201 : 200);
    standIns.held->release = true;
    QTRY_COMPARE_WITH_TIMEOUT(standIns.messages->texts.size(), 1, 10000);
    QCOMPARE(standIns.notifier->notes, notes);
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

void TaskWindowTest::enterInAPathBoxPressesTheWindowsButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::newRow("split") << "split"
                           << "txtSplit"
                           << "cmdSplit";
    QTest::newRow("glue, template") << "glue"
                                    << "txtTemp"
                                    << "cmdGlue";
    QTest::newRow("glue, new file") << "glue"
                                    << "txtNew"
                                    << "cmdGlue";
}

// As in a dialog with a default button: Enter in a path box starts the
// window's own work, whichever button had the focus before.
void TaskWindowTest::enterInAPathBoxPressesTheWindowsButton()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, button);
    HeldWindow held(window);
    auto* path = held.window->findChild<QLineEdit*>(box);
    QVERIFY(path);
    NamePathBoxes(held.window.data());
    path->setFocus();
    QTest::keyClick(path, Qt::Key_Return);
    QTRY_COMPARE(held.standIns.held->started.load(), 1);
    // During the run the window takes no keys: a second Enter starts nothing.
    QTest::keyClick(path, Qt::Key_Enter);
    held.standIns.held->release = true;
    QTRY_COMPARE(held.standIns.messages->texts.size(), 1);
    QCOMPARE(held.standIns.held->started.load(), 1);
}

void TaskWindowTest::ctrlWClosesAsTheCloseBoxDoes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("running");
    QTest::newRow("split, idle") << "split" << false;
    QTest::newRow("glue, idle") << "glue" << false;
    QTest::newRow("split, running: asks") << "split" << true;
    QTest::newRow("glue, running: asks") << "glue" << true;
}

void TaskWindowTest::ctrlWClosesAsTheCloseBoxDoes()
{
    QFETCH(QString, window);
    QFETCH(bool, running);
    HeldWindow held(window);
    QVERIFY(QTest::qWaitForWindowActive(held.window));
    if (running) QVERIFY(held.Start(false));
    QTest::keyClick(held.window, Qt::Key_W, Qt::ControlModifier);
    if (!running) {
        QTRY_VERIFY(held.window.isNull() || !held.window->isVisible());
        QVERIFY(held.standIns.messages->questions.isEmpty());
        return;
    }
    QTRY_COMPARE(held.standIns.messages->questions.size(), 1);
    QVERIFY(held.window->isVisible());
    held.standIns.messages->Answer(true);
    QTRY_VERIFY(held.window.isNull() || !held.window->isVisible());
}

QTEST_MAIN(TaskWindowTest)
#include "task_window_test.moc"
