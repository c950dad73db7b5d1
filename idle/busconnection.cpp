#include "idle/busconnection.h"

#include <dbus/dbus.h>

#include <climits>

BusConnection::BusConnection(const QString &name, QObject *parent)
    : QObject(parent)
    , name(name)
    , bus(name.isEmpty() ? QDBusConnection::sessionBus()
                         : QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
{
    if (!bus.isConnected())
        return;
    // Qt's connection is libdbus's underneath; the limit is per connection,
    // and libdbus locks it for the change.
    dbus_connection_set_max_received_size(static_cast<DBusConnection *>(bus.internalPointer()), LONG_MAX);
    // libdbus's own signal, on this connection alone: it never goes over the bus.
    bus.connect(QString(), QStringLiteral(DBUS_PATH_LOCAL), QStringLiteral(DBUS_INTERFACE_LOCAL),
                QStringLiteral("Disconnected"), this, SLOT(onDisconnected()));
}

BusConnection::~BusConnection()
{
    if (!name.isEmpty())
        QDBusConnection::disconnectFromBus(name);
}

void BusConnection::onDisconnected()
{
    emit lost();
}
