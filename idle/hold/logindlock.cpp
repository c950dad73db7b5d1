/*
 * Asks logind over the system bus for the session's object path, then subscribes to that object's
 * Lock signal and passes each one on as locked(). The lookup is asynchronous, so the constructor
 * returns before the subscription exists, and a Lock sent before the reply is handled goes
 * unheard.
 */
#include "idle/hold/logindlock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
} // namespace

LogindLock::LogindLock(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    QDBusMessage find = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       id.isEmpty() ? QStringLiteral("GetSessionByPID")
                                                                    : QStringLiteral("GetSession"));
    // The argument's type must fit the method chosen above: GetSessionByPID takes an unsigned
    // 32-bit number, GetSession a string.
    if (id.isEmpty())
        find << uint(::getpid());
    else
        find << QString::fromLocal8Bit(id);
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(find), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        if (reply.isError())
            return;
        // Matching on the session's own path keeps the locks of other sessions out.
        QDBusConnection::systemBus().connect(service, reply.value().path(),
                                             QStringLiteral("org.freedesktop.login1.Session"),
                                             QStringLiteral("Lock"), this, SLOT(onLock()));
    });
}

void LogindLock::onLock()
{
    emit locked();
}
