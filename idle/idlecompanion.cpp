#include "idle/idlecompanion.h"

#include "host/quitonsignals.h"
#include "idle/busconnection.h"
#include "idle/child/saverchild.h"
#include "idle/delay/saverdelay.h"
#include "idle/hold/inhibitorservice.h"
#include "idle/hold/logindlock.h"
#include "idle/hold/powerinhibition.h"
#include "idle/hold/saverhost.h"
#include "idle/hold/screenshield.h"
#include "idle/idleoptions.h"
#include "idle/source/idlemonitor.h"
#include "idle/source/idlesource.h"
#include "idle/source/sourcechoice.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QFileInfo>

#include <climits>
#include <cstdio>
#include <utility>

const char *IdleCompanion::busName = "org.velloran.Idle";
const char *IdleCompanion::objectPath = "/org/velloran/Idle";

const char *const handedEnvironment = "VELLORAN_IDLE_INHIBITORS";

IdleCompanion::IdleCompanion(const QDBusConnection &bus, const QDBusConnection &publicBus, IdleSource *source,
                             const QString &program, qint64 delayMs, QObject *parent)
    : QObject(parent)
    , source(source)
    , shield(new ScreenShield(bus, publicBus.baseService(), this))
    , saver(new SaverChild(program, this))
    , inhibitors(new InhibitorService(publicBus, saver, this))
    , power(new PowerInhibition(bus, this))
    , lock(new LogindLock(this))
{
    source->setParent(this);
    connect(source, &IdleSource::idle, this, &IdleCompanion::onIdle);
    // The desktop blanks or locks: its lock screen, not rain behind it, is
    // what the user comes back to.
    connect(shield, &ScreenShield::raised, saver, &SaverChild::stop);
    connect(lock, &LogindLock::locked, saver, &SaverChild::stop);

    afterRelease.setSingleShot(true);
    // A coarse timer may end up to 5% early: a whole delay of idleness it is.
    afterRelease.setTimerType(Qt::PreciseTimer);
    afterRelease.setInterval(int(qMin<qint64>(delayMs, INT_MAX)));
    connect(&afterRelease, &QTimer::timeout, this, &IdleCompanion::onIdle);
    connect(source, &IdleSource::resumed, &afterRelease, &QTimer::stop);
    connect(inhibitors, &InhibitorService::released, this, &IdleCompanion::onReleased);
    connect(power, &PowerInhibition::released, this, &IdleCompanion::onReleased);
    connect(inhibitors, &InhibitorService::saverAsked, this, [this] {
        if (!shield->isUp())
            saver->start();
    });
}

void IdleCompanion::serve(const QString &handed)
{
    inhibitors->adopt(handed);
    // Where the desktop offers none (KDE's locker and xscreensaver's helper
    // do), the programs' inhibitors come to us.
    inhibitors->offer();
}

void IdleCompanion::setDelay(qint64 delayMs)
{
    afterRelease.setInterval(int(qMin<qint64>(delayMs, INT_MAX)));
    source->setDelay(delayMs);
}

void IdleCompanion::Quit()
{
    // Only makes exec() in runIdleCompanion() return; the companion on that function's stack is
    // destroyed afterwards, and its child objects with it.
    QCoreApplication::quit();
}

QString IdleCompanion::HandOver()
{
    return inhibitors->handOver();
}

void IdleCompanion::onIdle()
{
    afterRelease.stop();
    // Once a delay, not at each call: the desktop's own service, waiting in
    // line since login, takes over the programs' inhibitors (once none
    // holds here).
    inhibitors->yieldToQueued();
    if (shield->isUp() || inhibited())
        return;
    saver->start();
}

void IdleCompanion::onReleased()
{
    // A video ended while the user was away: the source will not report
    // idle again before input, so the saver comes one delay later.
    if (!inhibited() && source->isIdle())
        afterRelease.start();
}

bool IdleCompanion::inhibited() const
{
    return inhibitors->holds() || power->holds();
}

int runIdleCompanion(const IdleOptions &options)
{
    auto fail = [](const QString &line) {
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(line));
        return 1;
    };
    BusConnection session;
    QDBusConnection bus = session.connection();
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus (%1); it runs in a desktop session.")
                        .arg(bus.lastError().message()));
    const QString program = SaverChild::besideUs();
    if (!QFileInfo(program).isExecutable())
        return fail(QStringLiteral("no Velloran beside it, at %1.").arg(program));
    // Two savers never fight: where another host runs them, Velloran
    // belongs in its list instead.
    SaverHost host(bus);
    // Watched before the first look: at login a host may start just now.
    host.watch();
    const QString hostLine = host.present();
    if (!hostLine.isEmpty())
        return fail(hostLine);
    if (!bus.registerService(QLatin1String(IdleCompanion::busName)))
        return fail(QStringLiteral("already running in this session."));
    BusConnection publicSession(QStringLiteral("velloran-idle-screensaver"));
    if (!publicSession.connection().isConnected())
        return fail(QStringLiteral("no second connection to the session bus (%1).")
                        .arg(publicSession.connection().lastError().message()));
    // Without its bus it would start savers that nothing can stop, beside
    // the companion of the next login. Both connections go with the bus:
    // said once.
    bool lostBus = false;
    auto lost = [&fail, &lostBus] {
        if (!std::exchange(lostBus, true))
            QCoreApplication::exit(fail(QStringLiteral("the session bus went away; ending.")));
    };
    QObject::connect(&session, &BusConnection::lost, lost);
    QObject::connect(&publicSession, &BusConnection::lost, lost);
    // Not passed on to the saver.
    const QString handed = qEnvironmentVariable(handedEnvironment);
    qunsetenv(handedEnvironment);
    quitOnTerminationSignals("velloran-idle");
    SaverDelay delay(IdleMonitor::presentService(bus), options.delayMs);
    QString why;
    IdleSource *source = SourceChoice::forSession(bus, delay.ms(), &why);
    if (!source)
        return fail(why);
    delay.sayWhenBlanksFirst();
    IdleCompanion companion(bus, publicSession.connection(), source, program, delay.ms());
    companion.serve(handed);
    QObject::connect(&delay, &SaverDelay::changed, &companion, &IdleCompanion::setDelay);
    // The X server's blanking changes without telling: read again as the
    // user comes back, before the next idle is counted.
    QObject::connect(source, &IdleSource::resumed, &delay, &SaverDelay::reread);
    bus.registerObject(QLatin1String(IdleCompanion::objectPath), &companion, QDBusConnection::ExportScriptableSlots);
    // One started later wins too: this companion, and its saver with it,
    // make way.
    QObject::connect(&host, &SaverHost::appeared, [&fail](const QString &line) { QCoreApplication::exit(fail(line)); });
    return QCoreApplication::exec();
}
