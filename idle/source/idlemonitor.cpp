/*
 * Follows one compositor idle monitor at a time over D-Bus and turns its WatchFired signals into
 * reportIdle() and reportResumed(). follow() takes up a service name, addWatch() asks for the idle
 * watch, and when that fires, becameIdle() asks for a user-active watch. Both requests are
 * asynchronous, and a signal can arrive before the reply that carries its id is read, so such ids
 * wait in earlyFires and earlyActive. An id of 0 stands for no watch.
 */
#include "idle/source/idlemonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>
#include <utility>

namespace {
struct Monitor
{
    const char *service;
    const char *path;
    const char *interface;
};
// GNOME's first: a desktop that has both is GNOME with a stray muffin.
const Monitor monitors[] = {
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor"},
    {"org.cinnamon.Muffin.IdleMonitor", "/org/cinnamon/Muffin/IdleMonitor/Core", "org.cinnamon.Muffin.IdleMonitor"},
};

// Null for a name outside the table. addWatch() and removeWatch() use the result unchecked, which
// holds because names come only from presentService() or the watcher, and both are limited to the
// table.
const Monitor *monitorOf(const QString &service)
{
    for (const Monitor &monitor : monitors)
        if (service == QLatin1String(monitor.service))
            return &monitor;
    return nullptr;
}
} // namespace

IdleMonitor::IdleMonitor(const QDBusConnection &bus, qint64 delayMs, QObject *parent)
    : IdleSource(parent)
    , bus(bus)
    , delayMs(delayMs)
    , names(new QDBusServiceWatcher(this))
{
    names->setConnection(this->bus);
    for (const Monitor &monitor : monitors) {
        names->addWatchedService(QLatin1String(monitor.service));
        // Subscribed once, by name: the bus routes the signal from whoever
        // owns the name, so a compositor that comes back is heard at once.
        this->bus.connect(QLatin1String(monitor.service), QLatin1String(monitor.path),
                          QLatin1String(monitor.interface), QStringLiteral("WatchFired"), this,
                          SLOT(onWatchFired(uint)));
    }
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &newOwner) {
                if (name == service && newOwner.isEmpty()) {
                    // Its watch went with it.
                    service.clear();
                    watch = 0;
                    activeWatch = 0;
                    adding = false;
                    addingActive = false;
                    earlyFires.clear();
                    earlyActive.clear();
                    // The other monitor may be there; if neither is, follow() ignores the empty
                    // name and service stays empty until the watcher reports a new owner.
                    follow(presentService(this->bus));
                } else if (service.isEmpty() && !newOwner.isEmpty()) {
                    follow(name);
                }
            });
    // The watcher tells only of changes, so a monitor already on the bus has to be looked up here.
    follow(presentService(this->bus));
}

QString IdleMonitor::presentService(const QDBusConnection &bus)
{
    QDBusConnectionInterface *interface = bus.interface();
    if (!interface)
        return QString();
    for (const Monitor &monitor : monitors)
        if (interface->isServiceRegistered(QLatin1String(monitor.service)).value())
            return QLatin1String(monitor.service);
    return QString();
}

void IdleMonitor::setDelay(qint64 ms)
{
    if (ms == delayMs)
        return;
    delayMs = ms;
    if (service.isEmpty())
        return;
    // While a watch is still being added, watch is 0 and there is no id to remove yet; the reply
    // handler in addWatch() removes that one as outdated.
    if (watch != 0)
        removeWatch(service, std::exchange(watch, 0));
    addWatch(service);
}

void IdleMonitor::removeWatch(const QString &name, uint id)
{
    const Monitor *monitor = monitorOf(name);
    QDBusMessage remove = QDBusMessage::createMethodCall(QLatin1String(monitor->service),
                                                         QLatin1String(monitor->path),
                                                         QLatin1String(monitor->interface),
                                                         QStringLiteral("RemoveIdleWatch"));
    remove << id;
    bus.send(remove);
}

void IdleMonitor::follow(const QString &name)
{
    if (name.isEmpty())
        return;
    service = name;
    addWatch(name);
}

void IdleMonitor::addWatch(const QString &name)
{
    const Monitor *monitor = monitorOf(name);
    QDBusMessage add = QDBusMessage::createMethodCall(QLatin1String(monitor->service), QLatin1String(monitor->path),
                                                      QLatin1String(monitor->interface),
                                                      QStringLiteral("AddIdleWatch"));
    add << quint64(delayMs);
    adding = true;
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(add), this);
    // The number is taken as the call is made. With request 1 pending, setDelay() makes request 2:
    // reply 1 finds requests at 2 and its watch is removed, reply 2 is kept.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, name, request = ++requests] {
        pending->deleteLater();
        const QDBusPendingReply<uint> reply = *pending;
        // A reply from a compositor that has gone since no longer counts.
        if (name != service)
            return;
        // Nor one for a delay changed since: the watch asked for last is
        // the one kept.
        if (request != requests) {
            if (!reply.isError())
                removeWatch(name, reply.value());
            return;
        }
        // Cleared before the error check, so that a refusal does not leave later fires piling up
        // in earlyFires.
        adding = false;
        const QList<uint> firedEarly = std::exchange(earlyFires, {});
        if (reply.isError()) {
            std::fprintf(stderr, "velloran-idle: %s refused an idle watch: %s\n", qPrintable(name),
                         qPrintable(reply.error().message()));
            return;
        }
        watch = reply.value();
        // Already idle that long: the monitor may fire before its reply is read.
        if (firedEarly.contains(watch))
            becameIdle();
    });
}

// Idle can be reported again with no input between, as after a changed delay; a user-active watch
// already held or being added then serves both.
void IdleMonitor::becameIdle()
{
    reportIdle();
    // A user-active watch fires once, at the next input, and is gone.
    if (activeWatch != 0 || addingActive)
        return;
    const Monitor *monitor = monitorOf(service);
    addingActive = true;
    auto *pending = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(monitor->service), QLatin1String(monitor->path),
                                                     QLatin1String(monitor->interface),
                                                     QStringLiteral("AddUserActiveWatch"))),
        this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, name = service] {
        pending->deleteLater();
        const QDBusPendingReply<uint> reply = *pending;
        if (name != service)
            return;
        addingActive = false;
        const QList<uint> firedEarly = std::exchange(earlyActive, {});
        if (reply.isError())
            return;
        // Input came before this reply was read: the watch has fired and is spent. Keeping its id
        // would stop the next idle from asking for a new one.
        if (firedEarly.contains(reply.value()))
            reportResumed();
        else
            activeWatch = reply.value();
    });
}

void IdleMonitor::onWatchFired(uint id)
{
    // An id that cannot be matched yet goes into the list of each request under way, possibly
    // both; each reply then looks only for its own id.
    if (addingActive)
        earlyActive.append(id);
    if (activeWatch != 0 && id == activeWatch) {
        activeWatch = 0;
        reportResumed();
    }
    if (adding)
        earlyFires.append(id);
    else if (watch != 0 && id == watch)
        becameIdle();
}
