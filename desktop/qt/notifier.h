#pragma once
// A word to the user outside the program's windows, for when a long run
// ends while they are busy elsewhere. An interface, so tests can stand in.

#include <QString>

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(const QString& summary, const QString& body) = 0;
};

// The desktop's notification service (org.freedesktop.Notifications) on the
// session bus. The call does not wait for an answer: without a session bus
// or without the service, nothing happens and nothing waits.
class DesktopNotifier : public Notifier {
public:
    void Notify(const QString& summary, const QString& body) override;
};
