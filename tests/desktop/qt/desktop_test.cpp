// The windows under a real window manager (openbox on Xvfb, started by
// on_desktop.sh): the functions it offers each window, the splash's second
// on screen, and closing during a run by every way a person closes a
// window, with the keyboard and the mouse going through the X server.

#include "background_operation.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "stand_ins.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

QString Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool Run(const QString& program, const QStringList& arguments) { return QProcess::execute(program, arguments) == 0; }

QString WindowId(const QWidget* window) { return "0x" + QString::number(window->winId(), 16); }

// What the window manager lets the user do with a window, once it manages it.
QString AllowedActions(const QWidget* window)
{
    QString actions;
    (void)QTest::qWaitFor(
        [&] {
            actions = Output("xprop", {"-id", WindowId(window), "_NET_WM_ALLOWED_ACTIONS"});
            return actions.contains("_NET_WM_ACTION_CLOSE");
        },
        15000);
    return actions;
}

QMessageBox* OpenQuestion(QWidget* window)
{
    for (auto* box : window->findChildren<QMessageBox*>())
        if (box->isVisible()) return box;
    return nullptr;
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void noMaximise_data();
    void noMaximise();
    void splashIsOnScreenForItsSecond();
    void closingDuringARunAsks_data();
    void closingDuringARunAsks();
    void runEndingWhileAskingClosesTheWindow();
};

void DesktopTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY2(Output("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"), "no window manager");
}

// After a failure too: no run, question or window left to take the next
// test's keyboard.
void DesktopTest::cleanup()
{
    BackgroundOperation::AbandonAll();
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
}

void DesktopTest::noMaximise_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"frmQuorvel", "frmSplit", "frmGlue"}) QTest::newRow(window) << window;
}

// Maximise is neither offered nor done when asked for: the windows keep the
// size they were drawn for.
void DesktopTest::noMaximise()
{
    QFETCH(QString, window);
    StandIns standIns;
    QPointer<QWidget> widget;
    if (window == "frmQuorvel") widget = new frmQuorvel(standIns.services());
    if (window == "frmSplit") widget = new frmSplit(standIns.services());
    if (window == "frmGlue") widget = new frmGlue(standIns.services());
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    const QString actions = AllowedActions(widget);
    QVERIFY2(actions.contains("_NET_WM_ACTION_MINIMIZE"), qPrintable(actions));
    QVERIFY2(!actions.contains("MAXIMIZE"), qPrintable(actions));

    const QSize size = widget->size();
    QVERIFY(Run("wmctrl", {"-i", "-r", WindowId(widget), "-b", "add,maximized_vert,maximized_horz"}));
    // The window manager takes requests in turn: once it has done the next
    // one, it has answered the maximise.
    QVERIFY(Run("wmctrl", {"-i", "-r", WindowId(widget), "-b", "add,above"}));
    QTRY_VERIFY_WITH_TIMEOUT(
        Output("xprop", {"-id", WindowId(widget), "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"), 15000);
    QCoreApplication::processEvents();
    QVERIFY(!Output("xprop", {"-id", WindowId(widget), "_NET_WM_STATE"}).contains("MAXIMIZED"));
    QCOMPARE(widget->size(), size);
    QVERIFY(!widget->isMaximized());
}

// Timed by the events themselves: the splash's first expose, the choice
// window's show.
void DesktopTest::splashIsOnScreenForItsSecond()
{
    struct Moments : QObject {
        QElapsedTimer clock;
        qint64 exposed = -1, choiceShown = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Expose && exposed < 0 && watched->objectName() == "frmSplashWindow" &&
                static_cast<QWindow*>(watched)->isExposed())
                exposed = clock.elapsed();
            if (event->type() == QEvent::Show && choiceShown < 0 && watched->objectName() == "frmQuorvel")
                choiceShown = clock.elapsed();
            return false;
        }
    } moments;
    moments.clock.start();
    qApp->installEventFilter(&moments);
    StandIns standIns;
    QPointer<frmSplash> splash = new frmSplash(standIns.services());
    splash->show();
    QTRY_VERIFY_WITH_TIMEOUT(OpenWindow("frmQuorvel"), 10000);
    qApp->removeEventFilter(&moments);
    QVERIFY(moments.exposed >= 0);
    QVERIFY2(moments.choiceShown - moments.exposed >= 1000,
             qPrintable(QString("on screen for %1 ms").arg(moments.choiceShown - moments.exposed)));
}

// Every way of closing, early in the run and with the progress dialog up:
// the question comes and takes the keyboard; No (Escape) lets the run go
// on, with its progress dialog back; closed again and Yes (Alt+Y), the run
// stops and the window closes.
void DesktopTest::closingDuringARunAsks_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("withProgress");
    for (const char* way : {"close box", "window manager", "Alt+F4 on the window"}) {
        QTest::newRow(qPrintable(QString(way) + ", at once")) << way << false;
        QTest::newRow(qPrintable(QString(way) + ", with progress")) << way << true;
    }
    QTest::newRow("Alt+F4 on the progress dialog") << "Alt+F4 on the progress dialog" << true;
}

void DesktopTest::closingDuringARunAsks()
{
    QFETCH(QString, way);
    QFETCH(bool, withProgress);
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    WindowServices services = standIns.services();
    services.messageBox = std::make_shared<PlatformMessageBox>();
    QPointer<frmSplit> window = new frmSplit(services);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window, 20000));
    AllowedActions(window);

    auto progressShown = [&] {
        auto* progress = window ? window->findChild<QProgressDialog*>() : nullptr;
        return progress && progress->isVisible() ? progress : nullptr;
    };
    auto closeIt = [&] {
        if (way == "window manager") return Run("wmctrl", {"-i", "-c", WindowId(window)});
        if (way == "close box") {
            // The close button is the last on openbox's title bar.
            const QRect frame = window->frameGeometry();
            const int titleHeight = window->geometry().top() - frame.top();
            const QPoint button(frame.right() - titleHeight / 2 - 2, frame.top() + titleHeight / 2);
            // A person's click raises the window first; so does the test,
            // and it moves the progress dialog off the button if need be.
            if (!Run("wmctrl", {"-i", "-a", WindowId(window)})) return false;
            if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 15000)) return false;
            if (QWidget* progress = progressShown(); progress && progress->frameGeometry().contains(button)) {
                progress->move(progress->x(), frame.bottom() + 40);
                if (!QTest::qWaitFor([&] { return !progress->frameGeometry().contains(button); }, 5000)) return false;
                QTest::qWait(200);
            }
            return Run("xdotool",
                       {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
        }
        QWidget* target = way == "Alt+F4 on the window" ? static_cast<QWidget*>(window) : progressShown();
        if (!target || !Run("wmctrl", {"-i", "-a", WindowId(target)})) return false;
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == target; }, 15000)) return false;
        return Run("xdotool", {"key", "alt+F4"});
    };

    NamePathBoxes(window);
    QTest::mouseClick(window->cmdSplit, Qt::LeftButton);
    QTRY_COMPARE(standIns.held->started.load(), 1);
    if (withProgress) QTRY_VERIFY_WITH_TIMEOUT(progressShown(), 15000);

    QVERIFY(closeIt());
    QMessageBox* question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(question = OpenQuestion(window), 15000);
    QCOMPARE(question->text(), QString("A split is running. Stop it and close the window?"));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), question, 15000);
    // Also when the half second before the dialog passes now.
    PassProgressDelay(window);
    QVERIFY2(!progressShown(), "the progress dialog came over the question");

    QVERIFY(Run("xdotool", {"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!OpenQuestion(window), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(progressShown(), 15000);
    QVERIFY(window->isVisible());

    QVERIFY(closeIt());
    QTRY_VERIFY_WITH_TIMEOUT(question = OpenQuestion(window), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), question, 15000);
    QVERIFY(Run("xdotool", {"key", "alt+y"}));
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || !window->isVisible(), 10000);
    QVERIFY2(standIns.messages->texts.isEmpty(), "closing asked for no outcome");
    QCOMPARE(standIns.held->started.load(), 1);
}

// The run ends while the question is open: it goes by itself, the window
// closes as asked, and nothing is left armed.
void DesktopTest::runEndingWhileAskingClosesTheWindow()
{
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    WindowServices services = standIns.services();
    services.messageBox = std::make_shared<PlatformMessageBox>();
    QPointer<frmSplit> window = new frmSplit(services);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window, 20000));
    AllowedActions(window);
    NamePathBoxes(window);
    QTest::mouseClick(window->cmdSplit, Qt::LeftButton);
    QTRY_COMPARE(standIns.held->started.load(), 1);
    QVERIFY(Run("wmctrl", {"-i", "-c", WindowId(window)}));
    QPointer<QMessageBox> question;
    QTRY_VERIFY_WITH_TIMEOUT(question = OpenQuestion(window), 15000);
    standIns.held->release = true;
    QTRY_VERIFY_WITH_TIMEOUT(question.isNull() || !question->isVisible(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || !window->isVisible(), 15000);
    QVERIFY(standIns.messages->texts.isEmpty());
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
