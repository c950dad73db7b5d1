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
// one method, Quit, which `velloran-idle --disable` calls.
class IdleCompanion : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velloran.Idle")

public:
    static const char *busName;
    static const char *objectPath;

    // Takes the source as its child; the saver, a child too, ends with it.
    IdleCompanion(const QDBusConnection &bus, IdleSource *source, const QString &program, qint64 delayMs,
                  QObject *parent = nullptr);

    // The delay changed (the desktop's own one, followed).
    void setDelay(qint64 delayMs);

public slots:
    Q_SCRIPTABLE void Quit();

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
// Velloran beside it, one running already, or no source of idleness.
int runIdleCompanion(const IdleOptions &options);
