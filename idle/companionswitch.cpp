#include "idle/companionswitch.h"

#include "idle/delay/saverdelay.h"
#include "idle/hold/saverhost.h"
#include "idle/idlecompanion.h"
#include "idle/session/autostartentry.h"
#include "idle/session/sessiondesktop.h"
#include "idle/source/idlemonitor.h"
#include "idle/source/sourcechoice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {
// Asks the companion running in this session, if any, to end, and waits
// until its name is free. False when one runs and did not end. With handed,
// it first hands over its inhibitors, for the companion started next (one
// of an older Velloran has none to give).
bool endRunningCompanion(const QDBusConnection &bus, QString *handed = nullptr)
{
    const QString name = QLatin1String(IdleCompanion::busName);
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(name).value())
        return true;
    QEventLoop loop;
    QDBusServiceWatcher gone(name, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    auto call = [&](const QString &member) {
        return bus.call(QDBusMessage::createMethodCall(name, QLatin1String(IdleCompanion::objectPath), name, member));
    };
    if (handed) {
        const QDBusMessage held = call(QStringLiteral("HandOver"));
        *handed = held.type() == QDBusMessage::ReplyMessage ? held.arguments().value(0).toString() : QString();
    }
    call(QStringLiteral("Quit"));
    if (bus.interface()->isServiceRegistered(name).value())
        loop.exec();
    return !bus.interface()->isServiceRegistered(name).value();
}

// How a user runs this program from a window manager's configuration: by
// its name where that finds this one on PATH.
QString commandLine(const QString &program, const QString &delayText)
{
    const QString onPath = QStandardPaths::findExecutable(QFileInfo(program).fileName());
    QString command = !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == QFileInfo(program).canonicalFilePath()
        ? QFileInfo(program).fileName()
        : program;
    if (command.contains(QLatin1Char(' ')))
        command = QLatin1Char('"') + command + QLatin1Char('"');
    if (!delayText.isEmpty())
        command += QStringLiteral(" --after ") + delayText;
    return command;
}

// Where the line goes in a session without XDG autostart.
QString placeFor(const SessionDesktop &desktop)
{
    if (!desktop.configFile().isEmpty())
        return desktop.configFile();
    if (desktop.name().isEmpty())
        return QStringLiteral("your window manager's start-up file (~/.xinitrc, ~/.xsession or its autostart)");
    return QStringLiteral("what %1 runs at start").arg(desktop.name());
}

QString whyNoAutostart(const SessionDesktop &desktop)
{
    if (desktop.name().isEmpty())
        return QStringLiteral("this session names no desktop that runs XDG autostart (XDG_CURRENT_DESKTOP is not set)");
    return QStringLiteral("%1 is no desktop known to run XDG autostart").arg(desktop.name());
}
} // namespace

int enableIdleCompanion(const QString &delayText, qint64 delayMs)
{
    // From a text console or over ssh: the companion started now would show
    // nothing, and would replace one in the session that does.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "velloran-idle: no display here (neither WAYLAND_DISPLAY nor DISPLAY is set); "
                             "run --enable in your desktop session.\n");
        return 1;
    }
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Where another program runs the savers, the companion would only
    // defer to it at every login.
    const QString host = SaverHost(bus).present();
    if (!host.isEmpty()) {
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(host));
        return 1;
    }
    // A DISPLAY left over in a terminal multiplexer or an ssh login names a
    // server that is gone, even where the session bus (the user's, shared
    // with the desktop) still answers.
    QString why;
    if (!SourceChoice::displayAnswers(&why)) {
        std::fprintf(stderr, "velloran-idle: no display answers here (%s); run --enable in your desktop "
                             "session.\n", qPrintable(why));
        return 1;
    }
    // A compositor may tell no client of idleness: a companion could not
    // run, and nothing changes.
    if (!SourceChoice::answersInSession(bus, &why)) {
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(why));
        return 1;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const SessionDesktop desktop = SessionDesktop::current();
    if (!desktop.runsXdgAutostart()) {
        // An entry there would wait in vain: the user's configuration is
        // where a bare window manager starts things.
        std::printf("velloran-idle: %s, so nothing was written; to start it at every login, add this line to %s:\n"
                    "%s\n",
                    qPrintable(whyNoAutostart(desktop)), qPrintable(placeFor(desktop)),
                    qPrintable(desktop.startLine(commandLine(program, delayText))));
        return 0;
    }
    AutostartEntry entry;
    if (!entry.write(program, delayText)) {
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(entry.error()));
        return 1;
    }
    // The companion started below is detached and says nothing where the
    // user looks: the warning comes from here.
    if (!delayText.isEmpty())
        SaverDelay(IdleMonitor::presentService(bus), delayMs).sayWhenBlanksFirst();
    // It starts now, replacing one that runs already (it may have another
    // delay) and holding its inhibitors: a browser inhibits once, when a
    // video starts. Without a session bus it could not, and the entry waits
    // for the next login.
    QString handed;
    const bool now = bus.isConnected() && endRunningCompanion(bus, &handed);
    QStringList arguments;
    if (!delayText.isEmpty())
        arguments << QStringLiteral("--after") << delayText;
    // Detached from this terminal, whose output may close long before the
    // session ends.
    QProcess companion;
    companion.setProgram(program);
    companion.setArguments(arguments);
    companion.setStandardInputFile(QProcess::nullDevice());
    companion.setStandardOutputFile(QProcess::nullDevice());
    companion.setStandardErrorFile(QProcess::nullDevice());
    if (!handed.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(handedEnvironment), handed);
        companion.setProcessEnvironment(environment);
    }
    if (now && companion.startDetached()) {
        std::printf("velloran-idle: on, from now and at every login (%s).\n", qPrintable(AutostartEntry::path()));
    } else {
        std::printf("velloran-idle: on from the next login (%s).\n",
                    qPrintable(AutostartEntry::path()));
    }
    return 0;
}

int disableIdleCompanion()
{
    AutostartEntry entry;
    bool removed = false;
    if (!entry.remove(&removed)) {
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(entry.error()));
        return 1;
    }
    if (!endRunningCompanion(QDBusConnection::sessionBus())) {
        std::fprintf(stderr, "velloran-idle: off from the next login, but the running one did not end.\n");
        return 1;
    }
    const SessionDesktop desktop = SessionDesktop::current();
    if (!removed && !desktop.runsXdgAutostart()) {
        // Its window manager starts it from a line of the user's, which only
        // the user takes out.
        std::printf("velloran-idle: off for now; remove its line (velloran-idle ...) from %s, or it starts again "
                    "at the next login.\n",
                    qPrintable(placeFor(desktop)));
        return 0;
    }
    std::printf("velloran-idle: off.\n");
    return 0;
}
