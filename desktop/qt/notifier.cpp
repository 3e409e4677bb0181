#include "notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

void DesktopNotifier::Notify(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop entry lets the desktop show the program's own name and
    // icon and group its notifications.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.velmora.Quorvel")}};
    call << QStringLiteral("Quorvel") << 0u << QStringLiteral("com.velmora.Quorvel") << summary << body << QStringList()
         << hints << -1;
    // Not started on demand: a desktop without a notification service has
    // chosen to have none.
    call.setAutoStartService(false);
    bus.send(call);
}
