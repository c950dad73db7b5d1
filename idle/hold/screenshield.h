#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusServiceWatcher;

// The desktop's own screen shield, which blanks or locks the screen: GNOME
// Shell's (org.gnome.ScreenSaver) and Cinnamon's (org.cinnamon.ScreenSaver),
// and the locker of any other desktop that owns org.freedesktop.ScreenSaver
// (KDE's), followed through their ActiveChanged signal. A shield whose owner
// leaves the bus is down. The companion's own org.freedesktop.ScreenSaver,
// when it owns the name (on its connection of ownName), is no shield.
class ScreenShield : public QObject
{
    Q_OBJECT

public:
    ScreenShield(const QDBusConnection &bus, const QString &ownName, QObject *parent = nullptr);

    bool isUp() const { return !upAt.isEmpty(); }

signals:
    void raised();

private slots:
    void onGnomeChanged(bool active);
    void onCinnamonChanged(bool active);
    void onFreedesktopChanged(bool active);

private:
    void askActive(const QString &service);
    void set(const QString &service, bool active);

    QDBusConnection bus;
    QString ownName;
    QDBusServiceWatcher *names;
    QSet<QString> upAt;
    // org.freedesktop.ScreenSaver is the companion's own now.
    bool ownFreedesktop = false;
};
