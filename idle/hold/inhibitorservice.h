#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;
class SaverChild;

// org.freedesktop.ScreenSaver where no program of the desktop offers it
// (plain X11 desktops, sway): browsers and players call Inhibit while a
// video plays, and the companion starts no saver while any inhibitor holds.
// An inhibitor goes with UnInhibit or when its caller leaves the bus. The
// name is taken only if free, and given up to a program that asks for it
// later (a desktop starting after us): its inhibitors are its own then, and
// ours are dropped, since their UnInhibit would go to it.
class InhibitorService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    static const char *serviceName;
    // Inhibitors one caller may hold at once: a caller that forgets its
    // cookies cannot grow the companion without bound.
    static const int mostPerCaller = 100;

    InhibitorService(const QDBusConnection &bus, SaverChild *saver, QObject *parent = nullptr);

    // Takes the name if nobody owns it; whether it did.
    bool offer();

    bool holds() const { return !inhibitors.isEmpty(); }

    // Gives the name up to a program waiting in its queue: GNOME's and
    // Cinnamon's settings daemons offer it (their screensaver-proxy, which
    // their own idle monitors honour) but wait in line when the companion
    // started first at login.
    void yieldToQueued();

signals:
    // The last inhibitor went.
    void released();
    // SetActive(true): a program asks for the saver now.
    void saverAsked();

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &application, const QString &reason);
    Q_SCRIPTABLE void UnInhibit(uint cookie);
    Q_SCRIPTABLE bool GetActive();
    Q_SCRIPTABLE bool SetActive(bool active);
    Q_SCRIPTABLE uint GetActiveTime();
    Q_SCRIPTABLE uint GetSessionIdleTime();
    Q_SCRIPTABLE void SimulateUserActivity();
    Q_SCRIPTABLE void Lock();

private slots:
    void onNameLost(const QString &name);

private:
    void dropCaller(const QString &caller);
    void dropAll();

    QDBusConnection bus;
    SaverChild *saver;
    QDBusServiceWatcher *callers;
    // Cookie to the unique bus name of the caller that holds it.
    QHash<uint, QString> inhibitors;
    QHash<QString, int> heldBy;
    bool owned = false;
    uint lastCookie = 0;
};
