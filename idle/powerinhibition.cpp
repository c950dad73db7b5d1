/*
 * Keeps one flag, held, in step with the power management service. Signals, the answer to a first
 * question and a change of the service's owner all go through onChanged, which alone sets the flag
 * and tells of a release.
 */
#include "idle/powerinhibition.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <utility>

namespace {
const QString service = QStringLiteral("org.freedesktop.PowerManagement");
const QString path = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString interface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
} // namespace

PowerInhibition::PowerInhibition(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus(bus)
    , names(new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Subscribed before asking, so that a change while the question is under way is not missed.
    this->bus.connect(service, path, interface, QStringLiteral("HasInhibitChanged"), this, SLOT(onChanged(bool)));
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // Its inhibitions went with it.
                onChanged(false);
                // Empty when the service left; a new owner may hold inhibitions already, so it is
                // asked afresh.
                if (!newOwner.isEmpty())
                    ask();
            });
    // Asked only when the name has an owner: a call to an unowned name could make the bus start
    // the service.
    if (this->bus.interface() && this->bus.interface()->isServiceRegistered(service).value())
        ask();
}

void PowerInhibition::ask()
{
    auto *pending = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("HasInhibit"))), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<bool> reply = *pending;
        // An error leaves held as it was.
        if (!reply.isError())
            onChanged(reply.value());
    });
}

void PowerInhibition::onChanged(bool has)
{
    // held changes before the signal goes out, so IdleCompanion::onReleased already finds holds()
    // false. A repeated false emits nothing.
    const bool had = std::exchange(held, has);
    if (had && !has)
        emit released();
}
