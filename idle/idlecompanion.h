#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

class IdleSource;
class InhibitorService;
class LogindLock;
class PowerInhibition;
class SaverChild;
class ScreenShield;
struct IdleOptions;

// The companion's whole behaviour, once it runs on a desktop with a source
// of idleness: at each idle of the delay it starts the saver, unless one
// runs, the screen shield is up or a program inhibits it, and the shield
// coming up or logind locking the session ends the saver. Where nobody owns
// org.freedesktop.ScreenSaver it does, for the programs' inhibitors. It
// waits only on signals: the source's, the shield's ActiveChanged, the
// inhibitors' calls, the saver's end and the bus names coming and going.
//
// On the bus it is org.velloran.Idle, so that one runs per session, with
// Quit, which `velloran-idle --disable` calls, and HandOver, with which
// `--enable` passes the inhibitors to the companion that replaces this one.
// org.freedesktop.ScreenSaver is served on a connection of its own
// (publicBus), so that nothing of this interface can be reached through it.
class IdleCompanion : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velloran.Idle")

public:
    static const char *busName;
    static const char *objectPath;

    // Takes the source as its child; the saver, a child too, ends with it.
    IdleCompanion(const QDBusConnection &bus, const QDBusConnection &publicBus, IdleSource *source,
                  const QString &program, qint64 delayMs, QObject *parent = nullptr);

    // Holds the inhibitors a companion before it handed over (HandOver's
    // text; empty for none), then offers org.freedesktop.ScreenSaver.
    void serve(const QString &handed);

    // The delay changed (the desktop's own one, followed).
    void setDelay(qint64 delayMs);

public slots:
    Q_SCRIPTABLE void Quit();
    // Gives org.freedesktop.ScreenSaver up and says the inhibitors held,
    // for the companion started next; Quit follows.
    Q_SCRIPTABLE QString HandOver();

private:
    void onIdle();
    void onReleased();
    bool inhibited() const;

    IdleSource *source;
    ScreenShield *shield;
    SaverChild *saver;
    InhibitorService *inhibitors;
    PowerInhibition *power;
    LogindLock *lock;
    // The last inhibitor went while the user was idle: one more delay
    // without input, and the saver starts.
    QTimer afterRelease;
};

// Runs the companion in the foreground until a signal or Quit ends it; the
// exit status. Says in one line why it cannot run: no session bus, no
// Velloran beside it, one running already, or no source of idleness; and
// why it ended when its session bus went away. handedEnvironment names the
// variable in which --enable passes on HandOver's text.
int runIdleCompanion(const IdleOptions &options);
extern const char *const handedEnvironment;
