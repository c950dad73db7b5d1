#pragma once

#include "idle/source/idlesource.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

class QDBusServiceWatcher;

// The desktop compositor's idle monitor on the session bus: GNOME's mutter
// (org.gnome.Mutter.IdleMonitor) or Cinnamon's muffin
// (org.cinnamon.Muffin.IdleMonitor), which their own power and session
// daemons use. It holds one idle watch of the delay: the monitor fires it
// each time the user has been idle that long, and arms it again by itself
// on the next input. A watch lives as long as our connection and the
// compositor do: when the compositor goes (a window manager restarting), a
// new watch is added once its name is back. After each idle it also holds a
// user-active watch, which fires once at the next input.
class IdleMonitor : public IdleSource
{
    Q_OBJECT

public:
    IdleMonitor(const QDBusConnection &bus, qint64 delayMs, QObject *parent = nullptr);

    // The bus name of a monitor that is there now, or empty.
    static QString presentService(const QDBusConnection &bus);

    // Replaces the watch with one of this delay.
    void setDelay(qint64 delayMs) override;

private slots:
    void onWatchFired(uint id);

private:
    void follow(const QString &service);
    void addWatch(const QString &service);
    void removeWatch(const QString &service, uint id);
    void becameIdle();

    QDBusConnection bus;
    qint64 delayMs;
    QDBusServiceWatcher *names;
    QString service;
    uint watch = 0;
    // While AddIdleWatch is under way: the ids fired meanwhile.
    bool adding = false;
    // AddIdleWatch calls made, to tell the last one's reply.
    quint64 requests = 0;
    QList<uint> earlyFires;
    // The user-active watch, and the ids fired while it is being added.
    uint activeWatch = 0;
    bool addingActive = false;
    QList<uint> earlyActive;
};
