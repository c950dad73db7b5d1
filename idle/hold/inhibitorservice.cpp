#include "idle/hold/inhibitorservice.h"

#include "idle/child/saverchild.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QRandomGenerator>
#include <QStringList>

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
    // The objects first, so that a caller who sees the name finds them; they
    // stay while the name is another's, this connection serving nothing else.
    for (const char *path : paths)
        bus.registerObject(QLatin1String(path), this, QDBusConnection::ExportScriptableSlots);
    // Before the name is asked for, so that no change of owner goes unseen.
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    bus.connect(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon, QStringLiteral("NameAcquired"), this,
                SLOT(onNameAcquired(QString)));
    bus.connect(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon, QStringLiteral("NameLost"), this,
                SLOT(onNameLost(QString)));
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QLatin1String(serviceName), QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::AllowReplacement);
    owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return owned;
}

uint InhibitorService::Inhibit(const QString &, const QString &)
{
    // Neither the application nor the reason is kept: nothing shows them,
    // and a caller could make them as large as the bus allows.
    const QString caller = message().service();
    if (heldBy.value(caller) >= mostPerCaller) {
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("%1 holds %2 inhibitors already; release some with UnInhibit first.")
                           .arg(caller)
                           .arg(mostPerCaller));
        return 0;
    }
    // Never 0, which some callers take for "not inhibited", nor one in use.
    uint cookie = 0;
    while (cookie == 0 || inhibitors.contains(cookie))
        cookie = QRandomGenerator::system()->generate();
    return hold(cookie, caller) ? cookie : 0;
}

bool InhibitorService::hold(uint cookie, const QString &caller)
{
    if (heldBy[caller]++ == 0) {
        callers->addWatchedService(caller);
        // Gone before the watch was in place (a caller that did not wait
        // for the answer): the bus answers after the watch's own request.
        if (!bus.interface()->isServiceRegistered(caller).value()) {
            dropCaller(caller);
            return false;
        }
    }
    inhibitors.insert(cookie, caller);
    return true;
}

void InhibitorService::UnInhibit(uint cookie)
{
    // Another caller's cookie is answered as an unknown one: whether it is
    // in use is none of that caller's business.
    const QString caller = message().service();
    const auto found = inhibitors.constFind(cookie);
    if (found == inhibitors.constEnd() || found.value() != caller) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("You hold no inhibitor with the cookie %1.").arg(cookie));
        return;
    }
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
    if (!owned || holds())
        return;
    QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
    list << QLatin1String(serviceName);
    const QDBusReply<QStringList> queued = bus.call(list);
    if (!queued.isValid() || queued.value().size() < 2)
        return;
    // Out of the line altogether, then into it again at its end: the name
    // comes back should that program leave.
    bus.interface()->unregisterService(QLatin1String(serviceName));
    owned = false;
    bus.interface()->registerService(QLatin1String(serviceName), QDBusConnectionInterface::QueueService,
                                     QDBusConnectionInterface::AllowReplacement);
}

QString InhibitorService::handOver()
{
    bus.interface()->unregisterService(QLatin1String(serviceName));
    owned = false;
    QStringList held;
    for (auto it = inhibitors.cbegin(); it != inhibitors.cend(); ++it)
        held << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return held.join(QLatin1Char(','));
}

void InhibitorService::adopt(const QString &handed)
{
    for (const QString &each : handed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int at = each.indexOf(QLatin1Char('='));
        bool number = false;
        const uint cookie = each.left(at).toUInt(&number);
        const QString caller = each.mid(at + 1);
        // Unique names alone: a well-known one may change hands.
        if (at < 0 || !number || cookie == 0 || inhibitors.contains(cookie) || !caller.startsWith(QLatin1Char(':'))
            || heldBy.value(caller) >= mostPerCaller)
            continue;
        hold(cookie, caller);
    }
}

void InhibitorService::onNameAcquired(const QString &name)
{
    if (name == QLatin1String(serviceName))
        owned = true;
}

void InhibitorService::onNameLost(const QString &name)
{
    // Still in line for it; the inhibitors hold on.
    if (name == QLatin1String(serviceName))
        owned = false;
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
