#include "screensaverstandin.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
const QString connectionName = QStringLiteral("velloran-test-screen-saver");
} // namespace

// org.gnome.ScreenSaver gives the path /org/gnome/ScreenSaver; replace() edits in place, hence the
// copy.
ScreenSaverStandIn::ScreenSaverStandIn(const QString &service)
    : service(service)
    , path(QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/')))
{
}

ScreenSaverStandIn::~ScreenSaverStandIn()
{
    // Unregistered first, on this thread: the connection is torn down on its
    // own thread, which would otherwise race this object's destruction.
    QDBusConnection(connectionName).unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

bool ScreenSaverStandIn::start(const QString &address, Take take)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    if (!bus.isConnected() || !bus.registerVirtualObject(path, this))
        return false;
    if (take == Take::IfFree)
        return bus.registerService(service);
    // Only the exact outcome asked for is a success: Queued on a name nobody owns gets it at once,
    // a ServiceRegistered reply, and start() returns false.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        service, take == Take::Replacing ? QDBusConnectionInterface::ReplaceExistingService
                                         : QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid()
        && reply.value()
        == (take == Take::Replacing ? QDBusConnectionInterface::ServiceRegistered
                                    : QDBusConnectionInterface::ServiceQueued);
}

QString ScreenSaverStandIn::uniqueName() const
{
    return QDBusConnection(connectionName).baseService();
}

void ScreenSaverStandIn::setActive(bool value)
{
    // Set before the signal, so a listener that reacts with GetActive reads the new state.
    active = value;
    QDBusMessage changed = QDBusMessage::createSignal(path, service, QStringLiteral("ActiveChanged"));
    changed << value;
    QDBusConnection bus(connectionName);
    bus.send(changed);
    // A call after it on the same connection: once answered, the bus has
    // routed the signal too.
    bus.interface()->serviceOwner(service);
}

QString ScreenSaverStandIn::introspect(const QString &) const
{
    return QStringLiteral("<interface name=\"%1\"><method name=\"GetActive\"><arg type=\"b\" direction=\"out\"/>"
                          "</method><signal name=\"ActiveChanged\"><arg type=\"b\"/></signal></interface>")
        .arg(service);
}

bool ScreenSaverStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // False leaves the message to QtDBus, which answers a call with an error.
    if (message.member() != QLatin1String("GetActive"))
        return false;
    connection.send(message.createReply(QVariant(active)));
    return true;
}
