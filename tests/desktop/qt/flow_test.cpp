// How the program moves from window to window.

#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "stand_ins.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

// Sends real events to the program's windows and checks which window follows: the splash gives way
// to the choice window, the choice window to a task window, and closing the only window ends the
// event loop. The tests share one StandIns for their services, and cleanup() clears the desktop
// between them, since OpenWindow() looks windows up by name and would find one left over.
// showSplash() is the common start of the splash tests; a test that must keep the timer out of its
// result stops Timer1 right after it. Windows expected to delete themselves are held in a
// QPointer, which turns null when they do.
class FlowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void splashGivesWayToChoiceAfterOneSecond();
    void clickOnSplashOpensChoiceAtOnce_data();
    void clickOnSplashOpensChoiceAtOnce();
    void clickOnInertLabelDoesNothing_data();
    void clickOnInertLabelDoesNothing();
    void characterKeyEndsProgramWithoutChoice();
    void keyWithoutCharacterIsIgnored();
    void choiceOpensTaskWindowAndCloses_data();
    void choiceOpensTaskWindowAndCloses();
    void closingLastWindowEndsProgram();

private:
    // The caller gets a bare pointer, so it wraps the splash in a QPointer before the window can
    // go. A failed wait only warns, because QVERIFY returns without a value and cannot stand in a
    // function that returns one.
    frmSplash* showSplash()
    {
        auto* splash = new frmSplash(standIns_.services());
        splash->show();
        if (!QTest::qWaitForWindowExposed(splash)) qWarning("splash not exposed");
        return splash;
    }
    StandIns standIns_;
};

// Qt Test calls this after each test function and each data row, also when a check has failed
// halfway and left its windows open.
void FlowTest::cleanup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    // Deferred deletes otherwise wait for an event loop; sending them here destroys the closed
    // windows before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The splash's second counts from when it reaches the screen. Both moments
// are taken from the events themselves (the splash's first expose, the
// choice window's show), so a loaded machine can only make the gap longer,
// never make the check pass by luck or skip it.
void FlowTest::splashGivesWayToChoiceAfterOneSecond()
{
    // Both moments are read from one clock. The value -1 means not seen yet, and the tests for it
    // keep the first event of each kind when more follow.
    struct Moments : QObject {
        QElapsedTimer clock;
        qint64 exposed = -1, choiceShown = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Expose goes to the QWindow behind the widget, which Qt names after the widget with
            // "Window" added. Qt also sends it when a window is covered, hence the isExposed()
            // check.
            if (event->type() == QEvent::Expose && exposed < 0 && watched->objectName() == "frmSplashWindow" &&
                static_cast<QWindow*>(watched)->isExposed())
                exposed = clock.elapsed();
            if (event->type() == QEvent::Show && choiceShown < 0 && watched->objectName() == "frmQuorvel")
                choiceShown = clock.elapsed();
            return false;
        }
    } moments;
    moments.clock.start();
    // The filter must be in place before showSplash(), which waits for the expose and would
    // otherwise let it pass unseen.
    qApp->installEventFilter(&moments);
    QPointer<frmSplash> splash = showSplash();
    QCOMPARE(splash->Timer1->interval(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(OpenWindow("frmQuorvel"), 5000);
    qApp->removeEventFilter(&moments);
    QVERIFY(moments.exposed >= 0);
    QVERIFY(moments.choiceShown >= 0);
    // With the splash exposed at 120 ms and the choice shown at 1135 ms the gap is 1015 and
    // passes; a show at 1100 ms gives 980 and fails.
    QVERIFY2(moments.choiceShown - moments.exposed >= 1000,
             qPrintable(QString("choice after %1 ms on screen").arg(moments.choiceShown - moments.exposed)));
    QTRY_VERIFY(splash.isNull());
}

void FlowTest::clickOnSplashOpensChoiceAtOnce_data()
{
    QTest::addColumn<QString>("control");
    for (const char* name : {"Frame1", "Image1", "lblProduct", "lblClick", "lblCopyright", "lblCompany", "lblVersion",
                             "lblCompanyProduct"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void FlowTest::clickOnSplashOpensChoiceAtOnce()
{
    QFETCH(QString, control);
    QPointer<frmSplash> splash = showSplash();
    // Without this a tick could open the choice window and the test would pass with no working
    // click.
    splash->Timer1->stop();
    auto* widget = splash->findChild<QWidget*>(control);
    QVERIFY(widget);
    // Frame1 is clicked where none of its controls cover it.
    const QPoint where =
        control == "Frame1" ? QPoint(widget->width() / 2, widget->height() - 4) : widget->rect().center();
    // No child lies at the point, so the click tests the named control itself and not one on top
    // of it.
    QCOMPARE(widget->childAt(where), nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, where);
    QVERIFY(OpenWindow("frmQuorvel"));
    QTRY_VERIFY(splash.isNull());
}

void FlowTest::clickOnInertLabelDoesNothing_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Label1") << "Label1";
    QTest::newRow("Label2") << "Label2";
}

void FlowTest::clickOnInertLabelDoesNothing()
{
    QFETCH(QString, control);
    QPointer<frmSplash> splash = showSplash();
    splash->Timer1->stop();
    auto* label = splash->findChild<QLabel*>(control);
    QVERIFY(label);
    // Where it stands on the window, as a person clicks: the empty one is
    // out of sight, over the picture's corner.
    QTest::mouseClick(splash->windowHandle(), Qt::LeftButton, {}, label->mapTo(splash, label->rect().center()));
    QCoreApplication::processEvents();
    QVERIFY(!OpenWindow("frmQuorvel"));
    QVERIFY(!splash.isNull() && splash->isVisible());
}

void FlowTest::characterKeyEndsProgramWithoutChoice()
{
    QPointer<frmSplash> splash = showSplash();
    QSignalSpy dismissed(splash.data(), &frmSplash::dismissed);
    const QPointer<QTimer> timer = splash->Timer1;
    QTest::keyClick(splash.data(), Qt::Key_A);
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!timer->isActive());
    QTRY_VERIFY(splash.isNull());
    // Its timer went with it: no tick can open the choice later.
    QVERIFY(timer.isNull());
    QVERIFY(!OpenWindow("frmQuorvel"));
}

void FlowTest::keyWithoutCharacterIsIgnored()
{
    QPointer<frmSplash> splash = showSplash();
    splash->Timer1->stop();
    QSignalSpy dismissed(splash.data(), &frmSplash::dismissed);
    QTest::keyClick(splash.data(), Qt::Key_Shift);
    QCOMPARE(dismissed.count(), 0);
    QVERIFY(splash->isVisible());
}

void FlowTest::choiceOpensTaskWindowAndCloses_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("accessKey");
    QTest::addColumn<QString>("taskWindow");
    // An accessKey of 0 marks a row that clicks its button; the Alt rows name no button.
    QTest::newRow("Split clicked") << "cmdSplit" << 0 << "frmSplit";
    QTest::newRow("Glue clicked") << "cmdGlue" << 0 << "frmGlue";
    QTest::newRow("Alt+S") << "" << int(Qt::Key_S) << "frmSplit";
    QTest::newRow("Alt+G") << "" << int(Qt::Key_G) << "frmGlue";
}

void FlowTest::choiceOpensTaskWindowAndCloses()
{
    QFETCH(QString, button);
    QFETCH(int, accessKey);
    QFETCH(QString, taskWindow);
    QPointer<frmQuorvel> choice = new frmQuorvel(standIns_.services());
    choice->show();
    // Qt matches shortcuts against the active window, so an Alt key sent before activation would
    // be lost.
    QApplication::setActiveWindow(choice.data());
    QVERIFY(QTest::qWaitForWindowActive(choice.data()));
    if (accessKey)
        QTest::keyClick(choice.data(), Qt::Key(accessKey), Qt::AltModifier);
    else
        QTest::mouseClick(choice->findChild<QPushButton*>(button), Qt::LeftButton);
    // An access key presses its button visibly, so the click comes a moment later.
    QTRY_VERIFY(OpenWindow(taskWindow));
    QTRY_VERIFY(choice.isNull());
}

// Runs the program's event loop: it must end by itself once the only window
// is closed.
void FlowTest::closingLastWindowEndsProgram()
{
    auto* split = new frmSplit(standIns_.services());
    split->show();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // exec() blocks, so the close is scheduled beforehand and takes place 100 ms into the loop.
    QTimer::singleShot(100, split, &QWidget::close);
    bool timedOut = false;
    QTimer::singleShot(5000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QApplication::exec();
    QVERIFY(!timedOut);
    QCOMPARE(lastClosed.count(), 1);
}

QTEST_MAIN(FlowTest)
#include "flow_test.moc"
