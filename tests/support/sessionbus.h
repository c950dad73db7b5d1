#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of a test's own (dbus-daemon --session), rather than
// dbus-run-session's, whose address the test could not learn; stopped when
// the object goes away.
class SessionBus
{
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // False, with a reason in error(), when the bus did not start.
    bool start();
    QString error() const { return lastError; }
    // For DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return busAddress; }

private:
    QProcess bus;
    QTemporaryDir folder;
    QString busAddress;
    QString lastError;
};
