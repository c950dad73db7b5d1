/*
 * Serves one readable property on D-Bus and announces its changes. QtDBus answers property reads
 * from the registered object, while setInhibitedActions() builds the change signal by hand, over
 * the connection that start() opened under a fixed name.
 */
#include "sessionmanagerstandin.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString connectionName = QStringLiteral("velloran-test-session-manager");
const QString path = QStringLiteral("/org/gnome/SessionManager");
} // namespace

SessionManagerStandIn::~SessionManagerStandIn()
{
    // Unregistered first, on this thread: the connection is torn down on its
    // own thread, which would otherwise race this object's destruction.
    QDBusConnection(connectionName).unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

bool SessionManagerStandIn::start(const QString &address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    return bus.isConnected()
        && bus.registerObject(path, this, QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots)
        && bus.registerService(QStringLiteral("org.gnome.SessionManager"));
}

void SessionManagerStandIn::setInhibitedActions(uint value)
{
    // Stored before the signal goes out, so a client that reads the property in response gets the
    // new value.
    actions = value;
    QDBusMessage changed = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and the invalidated names; the
    // last list is empty but still part of the signature.
    changed << QStringLiteral("org.gnome.SessionManager")
            << QVariantMap{{QStringLiteral("InhibitedActions"), QVariant::fromValue(value)}} << QStringList();
    QDBusConnection(connectionName).send(changed);
}
