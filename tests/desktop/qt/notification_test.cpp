// Notifications as the desktop receives them: over D-Bus, to a stand-in of
// the notification service on the test's own session bus (the test runs
// under dbus-run-session), and nothing amiss when no service is there.

#include "frmSplit.h"
#include "notifier.h"
#include "stand_ins.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPushButton>
#include <QVariantMap>
#include <QtTest>

// What the desktop's service offers, as far as the program uses it.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app, icon, summary, body;
        QVariantMap hints;
        int timeout;
    };
    QList<Note> notes;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replaces);
        Q_UNUSED(actions);
        notes.append({app, icon, summary, body, hints, timeout});
        return uint(notes.size());
    }
    QStringList GetCapabilities() { return {"body"}; }
};

// The desktop's notifier, counting what it was asked to send.
struct CountedNotifier : DesktopNotifier {
    void Notify(const QString& summary, const QString& body) override
    {
        ++sent;
        DesktopNotifier::Notify(summary, body);
    }
    int sent = 0;
};

class NotificationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reachesTheDesktop();
    void longRunEndingUnseen_data();
    void longRunEndingUnseen();

private:
    bool Serve(bool on);
    StandInNotifications service_;
    // A connection of its own, as the desktop's service would have.
    QDBusConnection serviceBus_{QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in service")};
};

void NotificationTest::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    QVERIFY(serviceBus_.isConnected());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(serviceBus_.registerObject("/org/freedesktop/Notifications", &service_, QDBusConnection::ExportAllSlots));
}

void NotificationTest::cleanupTestCase() { QDBusConnection::disconnectFromBus("stand-in service"); }

bool NotificationTest::Serve(bool on)
{
    const QString name = "org.freedesktop.Notifications";
    if (on ? !serviceBus_.registerService(name) : !serviceBus_.unregisterService(name)) return false;
    return QTest::qWaitFor(
        [&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value() == on; }, 5000);
}

void NotificationTest::reachesTheDesktop()
{
    QVERIFY(Serve(true));
    service_.notes.clear();
    DesktopNotifier().Notify("Glue", "Your File has been Glued");
    QTRY_COMPARE_WITH_TIMEOUT(service_.notes.size(), 1, 5000);
    const auto& note = service_.notes.first();
    QCOMPARE(note.app, QString("Quorvel"));
    QCOMPARE(note.icon, QString("com.velmora.Quorvel"));
    QCOMPARE(note.summary, QString("Glue"));
    QCOMPARE(note.body, QString("Your File has been Glued"));
    QCOMPARE(note.hints.value("desktop-entry").toString(), QString("com.velmora.Quorvel"));
    QCOMPARE(note.timeout, -1);
}

// The split window with the real notifier: a long run that ends while the
// user is elsewhere reaches the service; without the service the outcome is
// shown just the same, and nothing waits.
void NotificationTest::longRunEndingUnseen_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<int>("notes");
    QTest::newRow("service, user elsewhere") << true << true << 1;
    QTest::newRow("service, user watching") << true << false << 0;
    QTest::newRow("no service") << false << true << 0;
}

void NotificationTest::longRunEndingUnseen()
{
    QFETCH(bool, service);
    QFETCH(bool, elsewhere);
    QFETCH(int, notes);
    QVERIFY(Serve(service));
    service_.notes.clear();
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    WindowServices services = standIns.services();
    auto notifier = std::make_shared<CountedNotifier>();
    services.notifier = notifier;
    services.longRunMs = 100;
    const TestClock clock;
    services.clockMs = clock.Ms();
    frmSplit window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    NamePathBoxes(&window);
    QTest::mouseClick(window.cmdSplit, Qt::LeftButton);
    QWidget other;
    if (elsewhere) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    clock.Advance(300);
    standIns.held->release = true;
    QTRY_COMPARE_WITH_TIMEOUT(standIns.messages->texts, QStringList{"The file has know been Split"}, 5000);
    // Sent only when the user was elsewhere; without a service, to no one.
    QCOMPARE(notifier->sent, elsewhere ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(service_.notes.size(), notes, 5000);
    // A call the bus answers after it is routed whatever was sent before.
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.DBus").value());
    QCoreApplication::processEvents();
    QCOMPARE(service_.notes.size(), notes);
    if (notes) QCOMPARE(service_.notes.first().body, QString("The file has know been Split"));
}

QTEST_MAIN(NotificationTest)
#include "notification_test.moc"
