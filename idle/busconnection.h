#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// One of the companion's connections to the session bus, which no caller
// can make deaf and whose end is told. libdbus stops reading a connection
// once the messages it holds pass a size (63 MiB: one large message does),
// and Qt 5 turns reading back on from the thread that freed the last of
// them, which it refuses ("Socket notifiers cannot be enabled or disabled
// from another thread"): the connection would never be read again. The
// limit is lifted, so that reading never stops for size; the bus daemon's
// own limits bound what one sender queues. A companion whose bus went away
// ends: it would start savers that nothing can stop, beside one on the next
// bus.
class BusConnection : public QObject
{
    Q_OBJECT

public:
    // With no name, Qt's own connection to the session bus; with one, a
    // connection of its own under that name, closed with this object.
    explicit BusConnection(const QString &name = QString(), QObject *parent = nullptr);
    ~BusConnection() override;
    BusConnection(const BusConnection &) = delete;
    BusConnection &operator=(const BusConnection &) = delete;

    QDBusConnection connection() const { return bus; }

signals:
    // The bus closed the connection, or went away.
    void lost();

private slots:
    void onDisconnected();

private:
    QString name;
    QDBusConnection bus;
};
