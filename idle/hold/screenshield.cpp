/*
 * Keeps the set of services whose shield is up and emits raised() when it goes from empty to
 * filled. ActiveChanged signals, owner changes on the bus and GetActive answers feed it, and all
 * of them end in set(). The freedesktop name is left out while the connection called ownName owns
 * it.
 */
#include "idle/hold/screenshield.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
const QString cinnamon = QStringLiteral("org.cinnamon.ScreenSaver");
const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");

// Turns org.gnome.ScreenSaver into /org/gnome/ScreenSaver. The copy is needed because replace()
// changes the string in place.
QString pathOf(const QString &service)
{
    return QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/'));
}
} // namespace

ScreenShield::ScreenShield(const QDBusConnection &bus, const QString &ownName, QObject *parent)
    : QObject(parent)
    , bus(bus)
    , ownName(ownName)
    , names(new QDBusServiceWatcher(this))
{
    names->setConnection(this->bus);
    names->addWatchedService(gnome);
    names->addWatchedService(cinnamon);
    names->addWatchedService(freedesktop);
    // Subscribed before GetActive is asked below, so that a shield rising in between is still
    // heard.
    this->bus.connect(gnome, pathOf(gnome), gnome, QStringLiteral("ActiveChanged"), this,
                      SLOT(onGnomeChanged(bool)));
    this->bus.connect(cinnamon, pathOf(cinnamon), cinnamon, QStringLiteral("ActiveChanged"), this,
                      SLOT(onCinnamonChanged(bool)));
    // KDE's locker offers its service on both paths.
    for (const QString &path : {pathOf(freedesktop), QStringLiteral("/ScreenSaver")})
        this->bus.connect(freedesktop, path, freedesktop, QStringLiteral("ActiveChanged"), this,
                          SLOT(onFreedesktopChanged(bool)));
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &newOwner) {
                // Settled before the test below reads it: once the name is our own, whatever its
                // former owner had up is dropped and nobody is asked.
                if (name == freedesktop)
                    ownFreedesktop = newOwner == this->ownName;
                if (newOwner.isEmpty() || (name == freedesktop && ownFreedesktop))
                    set(name, false);
                else
                    askActive(name);
            });
    // A shield that is up already when we start.
    for (const QString &service : {gnome, cinnamon, freedesktop})
        if (this->bus.interface() && this->bus.interface()->isServiceRegistered(service).value())
            askActive(service);
}

void ScreenShield::onGnomeChanged(bool active)
{
    set(gnome, active);
}

void ScreenShield::onCinnamonChanged(bool active)
{
    set(cinnamon, active);
}

void ScreenShield::onFreedesktopChanged(bool active)
{
    if (!ownFreedesktop)
        set(freedesktop, active);
}

void ScreenShield::askActive(const QString &service)
{
    auto *pending = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(service, pathOf(service), service, QStringLiteral("GetActive"))),
        this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, service] {
        pending->deleteLater();
        const QDBusPendingReply<bool> reply = *pending;
        // Only a true answer counts; false or an error leaves the set as the signals made it.
        // Ownership is tested again here because the name may have become ours while the call was
        // pending.
        if (!reply.isError() && reply.value() && !(service == freedesktop && ownFreedesktop))
            set(service, true);
    });
}

void ScreenShield::set(const QString &service, bool active)
{
    // Read before the set changes, to tell the first shield from a further one: with GNOME's up,
    // Cinnamon's rising emits nothing, nor does a repeated true for the same service.
    const bool wasUp = isUp();
    if (active)
        upAt.insert(service);
    else
        upAt.remove(service);
    if (!wasUp && isUp())
        emit raised();
}
