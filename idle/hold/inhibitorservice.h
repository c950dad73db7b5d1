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
// An inhibitor goes with UnInhibit from the caller that made it, or when
// that caller leaves the bus; cookies are random, so no caller finds
// another's by counting.
//
// The name is served on a connection of its own, on which nothing else is:
// the bus routes a call by connection, so a program allowed to talk to this
// name alone (a sandboxed one) reaches only this interface, not the
// companion's control. The companion stands in line for the name, letting a
// desktop's program take it over (a desktop starting after us): the bus
// gives it back once that program leaves. Inhibitors outlive a lost name and
// hold until their caller leaves or releases them once the name is back.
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

    // Takes the name, or a place in line for it; whether it owns it now.
    bool offer();

    bool holds() const { return !inhibitors.isEmpty(); }

    // Gives the name up to a program waiting in line for it, unless an
    // inhibitor holds (whose UnInhibit would then go to that program): GNOME's
    // and Cinnamon's settings daemons offer it (their screensaver-proxy,
    // which their own idle monitors honour) but wait in line when the
    // companion started first at login. The companion lines up again
    // behind it.
    void yieldToQueued();

    // Gives the name up, out of line too, and says the inhibitors held, as
    // text for adopt(): a companion taking this one's place holds them from
    // now on, and none comes here that it would not know of.
    QString handOver();
    // Holds the inhibitors of handOver()'s text whose callers are still on
    // the bus, under their cookies.
    void adopt(const QString &handed);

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
    void onNameAcquired(const QString &name);
    void onNameLost(const QString &name);

private:
    // Holds an inhibitor of caller's; false when the caller has left.
    bool hold(uint cookie, const QString &caller);
    void dropCaller(const QString &caller);

    QDBusConnection bus;
    SaverChild *saver;
    QDBusServiceWatcher *callers;
    // Cookie to the unique bus name of the caller that holds it.
    QHash<uint, QString> inhibitors;
    QHash<QString, int> heldBy;
    bool owned = false;
};
