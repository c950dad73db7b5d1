#include "idle/hold/inhibitorservice.h"

#include "idle/child/saverchild.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QDBusServiceWatcher>

const char *InhibitorService::serviceName = "org.freedesktop.ScreenSaver";

namespace {
// Browsers use the first path, KDE's own programs, Firefox and VLC the second.
const char *const paths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
} // namespace

InhibitorService::InhibitorService(const QDBusConnection &bus, SaverChild *saver, QObject *parent)
    : QObject(parent)
    , bus(bus)
    , saver(saver)
    , callers(new QDBusServiceWatcher(this))
{
    callers->setConnection(this->bus);
    callers->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(callers, &QDBusServiceWatcher::serviceUnregistered, this, &InhibitorService::dropCaller);
}

bool InhibitorService::offer()
{
    // The objects first, so that a caller who sees the name finds them.
    for (const char *path : paths)
        bus.registerObject(QLatin1String(path), this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QLatin1String(serviceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::AllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        for (const char *path : paths)
            bus.unregisterObject(QLatin1String(path));
        return false;
    }
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameLost"), this, SLOT(onNameLost(QString)));
    owned = true;
    return true;
}

uint InhibitorService::Inhibit(const QString &, const QString &)
{
    // Neither the application nor the reason is kept: nothing shows them,
    // and a caller could make them as large as the bus allows.
    const QString caller = message().service();
    int &count = heldBy[caller];
    if (count >= mostPerCaller) {
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("%1 holds %2 inhibitors already; release some with UnInhibit first.")
                           .arg(caller)
                           .arg(mostPerCaller));
        return 0;
    }
    if (count++ == 0) {
        callers->addWatchedService(caller);
        // Gone before the watch was in place (a caller that did not wait
        // for the answer): the bus answers after the watch's own request.
        if (!bus.interface()->isServiceRegistered(caller).value()) {
            dropCaller(caller);
            return 0;
        }
    }
    // Never 0, which some callers take for "not inhibited", nor one in use.
    do
        ++lastCookie;
    while (lastCookie == 0 || inhibitors.contains(lastCookie));
    inhibitors.insert(lastCookie, caller);
    return lastCookie;
}

void InhibitorService::UnInhibit(uint cookie)
{
    const auto found = inhibitors.constFind(cookie);
    if (found == inhibitors.constEnd()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No inhibitor has the cookie %1.").arg(cookie));
        return;
    }
    const QString caller = found.value();
    inhibitors.erase(found);
    if (--heldBy[caller] == 0) {
        heldBy.remove(caller);
        callers->removeWatchedService(caller);
    }
    if (inhibitors.isEmpty())
        emit released();
}

bool InhibitorService::GetActive()
{
    return saver->isRunning();
}

bool InhibitorService::SetActive(bool active)
{
    if (active)
        emit saverAsked();
    else
        saver->stop();
    return saver->isRunning() == active;
}

uint InhibitorService::GetActiveTime()
{
    return uint(saver->runningMs() / 1000);
}

uint InhibitorService::GetSessionIdleTime()
{
    sendErrorReply(QDBusError::NotSupported,
                   QStringLiteral("velloran-idle learns only when the delay has passed, not the idle time."));
    return 0;
}

void InhibitorService::SimulateUserActivity()
{
    // As a key would: the saver ends.
    saver->stop();
}

void InhibitorService::Lock()
{
    sendErrorReply(QDBusError::NotSupported,
                   QStringLiteral("Velloran does not lock the screen; a locker such as xss-lock does."));
}

void InhibitorService::yieldToQueued()
{
    if (!owned)
        return;
    QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
    list << QLatin1String(serviceName);
    const QDBusReply<QStringList> queued = bus.call(list);
    if (!queued.isValid() || queued.value().size() < 2)
        return;
    bus.unregisterService(QLatin1String(serviceName));
    onNameLost(QLatin1String(serviceName));
}

void InhibitorService::onNameLost(const QString &name)
{
    if (name != QLatin1String(serviceName) || !owned)
        return;
    owned = false;
    for (const char *path : paths)
        bus.unregisterObject(QLatin1String(path));
    dropAll();
}

void InhibitorService::dropCaller(const QString &caller)
{
    const bool held = holds();
    for (auto it = inhibitors.begin(); it != inhibitors.end();)
        it = it.value() == caller ? inhibitors.erase(it) : std::next(it);
    heldBy.remove(caller);
    callers->removeWatchedService(caller);
    if (held && !holds())
        emit released();
}

void InhibitorService::dropAll()
{
    const bool held = holds();
    inhibitors.clear();
    heldBy.clear();
    callers->setWatchedServices({});
    if (held)
        emit released();
}
