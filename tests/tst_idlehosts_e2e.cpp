#include "adoptedchildren.h"
#include "childprocess.h"
#include "command.h"
#include "companionexit.h"
#include "desktopcompositor.h"
#include "filebytes.h"
#include "runningsavers.h"
#include "sessionbus.h"
#include "unprivileged.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// velloran-idle among the session's other saver hosts and on every kind of
// desktop: where xscreensaver's daemon or MATE's screen saver runs the
// savers, it names that one and leaves, at start or when the host comes
// later; --enable writes the XDG autostart entry on every desktop that runs
// one, and elsewhere prints the window manager's line; --disable undoes
// either.

namespace {
const QString after = QStringLiteral("2s");
const QString busObserver = QStringLiteral("velloran-hosts-observer");

// What the line adds on a desktop that starts the host itself (XFCE or
// LXQt), wherever it is installed.
QByteArray startedByDesktop(const QString &host, const QString &desktop)
{
    QByteArray how;
    if (desktop == QLatin1String("XFCE"))
        how = host == QLatin1String("xscreensaver") ? "Xfce's session starts it at each login (its autostart entry)"
                                                     : "Xfce's session starts it by name at each login";
    else if (desktop == QLatin1String("LXQt") && host == QLatin1String("xscreensaver"))
        how = "LXQt starts it at each login";
    if (how.isEmpty())
        return QByteArray();
    return " " + how + " where it is installed; to have velloran-idle start Velloran instead, remove "
        + host.toUtf8() + ".";
}

QByteArray mateLine(const QString &desktop)
{
    return "velloran-idle: MATE's screen saver (mate-screensaver) runs the savers in this session: choose Velloran in "
           "its preferences (mate-screensaver-preferences) and turn velloran-idle off (velloran-idle --disable)."
        + startedByDesktop(QStringLiteral("mate-screensaver"), desktop) + "\n";
}

// The line naming xscreensaver, whatever its version, for an account that
// has a ~/.xscreensaver.
bool namesXScreenSaver(const QByteArray &line, const QString &desktop)
{
    return line.startsWith("velloran-idle: xscreensaver ")
        && line.endsWith(" runs the savers on this display: add Velloran to its programs (~/.xscreensaver, see man "
                         "Velloran) and turn velloran-idle off (velloran-idle --disable)."
                         + startedByDesktop(QStringLiteral("xscreensaver"), desktop) + "\n")
        && line.count('\n') == 1;
}

// For a fresh account, which has none: the whole file to make.
QByteArray fileOf(const QByteArray &line, const QString &desktop)
{
    const QByteArray head = " runs the savers on this display: turn velloran-idle off (velloran-idle --disable)."
        + startedByDesktop(QStringLiteral("xscreensaver"), desktop)
        + " As this account has no ~/.xscreensaver yet, make one holding these lines, which run Velloran alone:\n";
    const int at = line.indexOf(head);
    if (!line.startsWith("velloran-idle: xscreensaver ") || at < 0 || line.indexOf('\n') != at + head.size() - 1)
        return QByteArray();
    return line.mid(at + head.size());
}

bool namesHost(const QString &host, const QByteArray &line, const QString &desktop)
{
    if (host == QLatin1String("xscreensaver"))
        return namesXScreenSaver(line, desktop) || !fileOf(line, desktop).isEmpty();
    return line == mateLine(desktop);
}

// A saver host of the session, the real daemon: xscreensaver on the display,
// as the ordinary user (it refuses root), or mate-screensaver on the session
// bus and the display.
class SaverHostDaemon
{
public:
    SaverHostDaemon(const QString &kind, const XServer &x, const QString &busAddress)
        : kind(kind)
        , x(x)
        , busAddress(busAddress)
    {
    }
    ~SaverHostDaemon()
    {
        stopServer(daemon);
        QDBusConnection::disconnectFromBus(busObserver);
    }
    SaverHostDaemon(const SaverHostDaemon &) = delete;
    SaverHostDaemon &operator=(const SaverHostDaemon &) = delete;

    static QString missing(const QString &kind)
    {
        const QStringList tools = kind == QLatin1String("xscreensaver")
            ? QStringList{QStringLiteral("xscreensaver"), QStringLiteral("xscreensaver-command")}
            : QStringList{QStringLiteral("mate-screensaver")};
        for (const QString &tool : tools)
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return tool;
        return QString();
    }

    // Until it runs the savers: xscreensaver answers on the display, MATE's
    // holds its name.
    bool start()
    {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("HOME"), home.path());
        daemon.setWorkingDirectory(home.path());
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        if (kind == QLatin1String("xscreensaver")) {
            env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
            if (!home.isValid() || !Unprivileged::own(home.path()))
                return false;
            daemon.setProcessEnvironment(env);
            Unprivileged::start(daemon, QStringLiteral("xscreensaver"), {QStringLiteral("-no-splash")});
            return daemon.waitForStarted(5000) && waitUntil(
                       [&] {
                           return x.tool(QStringLiteral("xscreensaver-command"), {QStringLiteral("-time")})
                               .contains(": screen ");
                       },
                       20000);
        }
        // Settings in memory rather than in dconf, which needs a bus of its
        // own; no accessibility bus either.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("MATE"));
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral("mate-screensaver"), {QStringLiteral("--no-daemon")});
        const QDBusConnection bus = QDBusConnection::connectToBus(busAddress, busObserver);
        return daemon.waitForStarted(5000) && waitUntil(
                   [&] {
                       return bus.interface()
                           && bus.interface()->isServiceRegistered(QStringLiteral("org.mate.ScreenSaver")).value();
                   },
                   20000);
    }
    QByteArray log() { return output += daemon.readAll(); }
    // Its user's home, fresh: no ~/.xscreensaver until a test writes one.
    QString homePath() const { return home.path(); }

private:
    QString kind;
    const XServer &x;
    QString busAddress;
    QTemporaryDir home;
    QProcess daemon;
    QByteArray output;
};

// An environment as a session of this desktop gives (null: names none),
// with the user's configuration in configHome.
QProcessEnvironment sessionOf(QProcessEnvironment env, const QString &desktop, const QString &configHome)
{
    for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"})
        env.remove(QLatin1String(name));
    if (desktop.contains(QLatin1Char('='))) {
        const int is = desktop.indexOf(QLatin1Char('='));
        env.insert(desktop.left(is), desktop.mid(is + 1));
    } else if (!desktop.isNull()) {
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// A bare X11 session with a saver host's real daemon: a private install
// with its companion, Xvfb, a private bus, and the daemon on them.
class HostSession
{
public:
    explicit HostSession(const QString &host)
        : x(XServer::Kind::Xvfb, QSize(640, 480))
        , host(host)
    {
    }

    bool start()
    {
        program = install.addIdleCompanion();
        if (program.isEmpty()) {
            why = QStringLiteral("no private install");
            return false;
        }
        if (!x.start()) {
            why = x.error();
            return false;
        }
        if (!bus.start()) {
            why = bus.error();
            return false;
        }
        daemon = std::make_unique<SaverHostDaemon>(host, x, bus.address());
        if (!daemon->start()) {
            why = QString::fromLocal8Bit(daemon->log());
            return false;
        }
        return true;
    }
    QString error() const { return why; }

    // The companion's environment in a session of this desktop.
    QProcessEnvironment environment(const QString &desktop, const QString &configHome) const
    {
        QProcessEnvironment env = sessionOf(x.environment(), desktop, configHome);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        return env;
    }

    VelloranInstall install;
    QString program;
    XServer x;
    SessionBus bus;
    std::unique_ptr<SaverHostDaemon> daemon;

private:
    QString host;
    QString why;
};

} // namespace

class TestIdleHostsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void defersAtStart_data();
    void defersAtStart();
    void defersWhenHostAppears_data() { addHosts(); }
    void defersWhenHostAppears();
    void enableAndDisable_data();
    void enableAndDisable();
    void disableEndsCompanionOfBareSession();
    void xscreensaverOnFreshAccount();

private:
    static void addHosts();
};

void TestIdleHostsEndToEnd::initTestCase()
{
    QVERIFY2(!Unprivileged::name().isEmpty(), "no ordinary user to run xscreensaver as");
    // Whatever a daemon leaves behind comes to this process, which ends it.
    QVERIFY(becomeSubreaper());
}

void TestIdleHostsEndToEnd::cleanup()
{
    endAdoptedChildren();
}

void TestIdleHostsEndToEnd::addHosts()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("xscreensaver") << QStringLiteral("xscreensaver");
    QTest::newRow("mate-screensaver") << QStringLiteral("mate-screensaver");
}

void TestIdleHostsEndToEnd::defersAtStart_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("desktop");
    for (const char *host : {"xscreensaver", "mate-screensaver"})
        for (const char *desktop : {"XFCE", "LXQt", "i3"})
            QTest::addRow("%s on %s", host, desktop) << QString::fromLatin1(host) << QString::fromLatin1(desktop);
}

// With a saver host running, the companion names it and what to do in one
// line, and exits 1 without starting a saver; --enable says the same and
// writes nothing, on a desktop where it would otherwise write its entry.
// Where the desktop's session starts the host itself, the line says so.
void TestIdleHostsEndToEnd::defersAtStart()
{
    QFETCH(QString, host);
    QFETCH(QString, desktop);
    if (!SaverHostDaemon::missing(host).isEmpty())
        QSKIP(qPrintable(SaverHostDaemon::missing(host) + QStringLiteral(" is not installed (scripts/deps.sh test)")));
    HostSession session(host);
    QVERIFY2(session.start(), qPrintable(session.error()));
    QTemporaryDir configHome;
    const QProcessEnvironment env = session.environment(desktop, configHome.path());

    for (const QStringList &arguments : {QStringList{QStringLiteral("--after"), after},
                                         QStringList{QStringLiteral("--enable"), QStringLiteral("--after"),
                                                     QStringLiteral("10m")}}) {
        VelloranProcess companion;
        companion.setProcessEnvironment(env);
        companion.start(session.program, arguments);
        QVERIFY(companion.waitForFinished(20000));
        QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
        QCOMPARE(companion.exitCode(), 1);
        const QByteArray said = companion.errorOutput();
        QVERIFY2(namesHost(host, said, desktop), said.constData());
        QCOMPARE(companion.readAllStandardOutput(), QByteArray());
    }
    QCOMPARE(QDir(configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(runningSavers(session.install.program()).size(), 0);
}

// A host that starts while the companion runs wins too: the companion, which
// had started its saver at idle on Cinnamon's muffin, ends it, names the host
// and exits 1; no saver starts after.
void TestIdleHostsEndToEnd::defersWhenHostAppears()
{
    QFETCH(QString, host);
    if (!SaverHostDaemon::missing(host).isEmpty())
        QSKIP(qPrintable(SaverHostDaemon::missing(host) + QStringLiteral(" is not installed (scripts/deps.sh test)")));
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    install.writeIni("[General]\ncolor=#ff0000\n");
    DesktopCompositor desktop(DesktopCompositor::Kind::Muffin, {QSize(640, 480)});
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    const auto noSaverLeft = qScopeGuard([&] {
        for (const SaverProcess &process : runningSavers(install.program()))
            ::kill(pid_t(process.pid), SIGKILL);
    });
    QTemporaryDir configHome;
    QProcessEnvironment env = sessionOf(desktop.environment(), QStringLiteral("X-Cinnamon"), configHome.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(program, {QStringLiteral("--after"), after});
    QVERIFY2(waitUntil([&] { return runningSavers(install.program()).size() == 1; }, 30000),
             companion.errorOutput().constData());

    SaverHostDaemon daemon(host, *desktop.xServer(), desktop.busAddress());
    QVERIFY2(daemon.start(), daemon.log().constData());
    QVERIFY2(companion.waitForFinished(20000), companion.errorOutput().constData());
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 1);
    // Its last message, which may run over several lines; any before are
    // about the desktop's own delay.
    const QByteArray said = companion.errorOutput();
    const QByteArray last = said.mid(said.lastIndexOf("velloran-idle: "));
    QVERIFY2(namesHost(host, last, QStringLiteral("X-Cinnamon")), said.constData());
    QVERIFY(waitUntil([&] { return runningSavers(install.program()).isEmpty(); }, 20000));
    // Longer than the delay: nothing else starts one.
    QVERIFY(!waitUntil([&] { return !runningSavers(install.program()).isEmpty(); }, 3000));
}

void TestIdleHostsEndToEnd::enableAndDisable_data()
{
    // The session's naming of itself (null: none; NAME=value: that variable
    // alone), and for a bare one the file named and the line to add there
    // (%1: the program; empty: an entry is written).
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::newRow("KDE") << QStringLiteral("KDE") << QString() << QString();
    QTest::newRow("XFCE") << QStringLiteral("XFCE") << QString() << QString();
    QTest::newRow("LXQt") << QStringLiteral("LXQt") << QString() << QString();
    QTest::newRow("ubuntu:GNOME") << QStringLiteral("ubuntu:GNOME") << QString() << QString();
    QTest::newRow("DESKTOP_SESSION plasma path")
        << QStringLiteral("DESKTOP_SESSION=/usr/share/xsessions/plasma") << QString() << QString();
    QTest::newRow("sway") << QStringLiteral("sway") << QStringLiteral("~/.config/sway/config")
                          << QStringLiteral("exec %1 --after 4m");
    QTest::newRow("i3") << QStringLiteral("i3") << QStringLiteral("~/.config/i3/config")
                        << QStringLiteral("exec %1 --after 4m");
    QTest::newRow("XDG_SESSION_DESKTOP i3") << QStringLiteral("XDG_SESSION_DESKTOP=i3")
                                            << QStringLiteral("~/.config/i3/config")
                                            << QStringLiteral("exec %1 --after 4m");
    QTest::newRow("unset") << QString()
                           << QStringLiteral("your window manager's start-up file (~/.xinitrc, ~/.xsession or its "
                                             "autostart)")
                           << QStringLiteral("%1 --after 4m &");
}

// --enable writes the one entry, for any desktop that runs XDG autostart, and
// --disable removes it; where the session runs none, --enable writes nothing
// and prints the line for the window manager's configuration, exit 0, and
// --disable reminds the user to take it out.
void TestIdleHostsEndToEnd::enableAndDisable()
{
    QFETCH(QString, desktop);
    QFETCH(QString, file);
    QFETCH(QString, line);
    QTemporaryDir configHome;
    const QString entry = configHome.filePath(QStringLiteral("autostart/velloran-idle.desktop"));
    // As in a session, so that --enable goes as far as the entry: a display
    // (an X server with its idle time), and no bus, so that it never ends
    // a companion of the machine's own.
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = sessionOf(x.environment(), desktop, configHome.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    const QString program = QStringLiteral(VELLORAN_IDLE_EXECUTABLE);

    VelloranProcess enable;
    enable.setProcessEnvironment(env);
    // Before KDE's and GNOME's lock at 5 minutes: no line about it.
    enable.start(program, {QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("4m")});
    QVERIFY(enable.waitForFinished(20000));
    QCOMPARE(enable.exitStatus(), QProcess::NormalExit);
    QCOMPARE(enable.exitCode(), 0);
    QCOMPARE(enable.errorOutput(), QByteArray());
    const QString said = QString::fromLocal8Bit(enable.readAllStandardOutput());
    if (line.isEmpty()) {
        QCOMPARE(said, QStringLiteral("velloran-idle: on from the next login (%1).\n").arg(entry));
        const QByteArray text = fileBytes(entry);
        QCOMPARE(text, QByteArray("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Velloran at idle\n"
                                  "Comment=Starts the Velloran screen saver when the desktop is idle\n"
                                  "Icon=velloran\n"
                                  "TryExec=")
                     + program.toUtf8() + "\nExec=" + program.toUtf8()
                     + " --after 4m\n"
                       "NoDisplay=true\n"
                       "X-GNOME-Autostart-enabled=true\n");
        const CommandResult validation = runCommand(QStringLiteral("desktop-file-validate"), {entry}, 15000);
        QVERIFY2(validation.exitCode == 0 && validation.output.isEmpty(), validation.output.constData());
    } else {
        const QString why = desktop.isNull()
            ? QStringLiteral("this session names no desktop that runs XDG autostart (XDG_CURRENT_DESKTOP is not set)")
            : QStringLiteral("%1 is no desktop known to run XDG autostart").arg(desktop.section(QLatin1Char('='), -1));
        QCOMPARE(said, QStringLiteral("velloran-idle: %1, so nothing was written; to start it at every login, add "
                                      "this line to %2:\n%3\n")
                           .arg(why, file, line.arg(program)));
        QCOMPARE(QDir(configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    VelloranProcess disable;
    disable.setProcessEnvironment(env);
    disable.start(program, {QStringLiteral("--disable")});
    QVERIFY(disable.waitForFinished(20000));
    QCOMPARE(disable.exitStatus(), QProcess::NormalExit);
    QCOMPARE(disable.exitCode(), 0);
    QCOMPARE(disable.errorOutput(), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(disable.readAllStandardOutput()),
             line.isEmpty() ? QStringLiteral("velloran-idle: off.\n")
                            : QStringLiteral("velloran-idle: off for now; remove its line (velloran-idle ...) from "
                                             "%1, or it starts again at the next login.\n")
                                  .arg(file));
    QVERIFY(!QFileInfo::exists(entry));
}

// In a session without XDG autostart, the window manager started the
// companion: --disable ends it, and its saver, and reminds the user of the
// line.
void TestIdleHostsEndToEnd::disableEndsCompanionOfBareSession()
{
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    install.writeIni("[General]\ncolor=#ff0000\n");
    DesktopCompositor desktop(DesktopCompositor::Kind::Muffin, {QSize(640, 480)});
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    const auto noSaverLeft = qScopeGuard([&] {
        for (const SaverProcess &process : runningSavers(install.program()))
            ::kill(pid_t(process.pid), SIGKILL);
    });
    QTemporaryDir configHome;
    QProcessEnvironment env = sessionOf(desktop.environment(), QStringLiteral("i3"), configHome.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(program, {QStringLiteral("--after"), after});
    QVERIFY2(waitUntil([&] { return runningSavers(install.program()).size() == 1; }, 30000),
             companion.errorOutput().constData());

    VelloranProcess disable;
    disable.setProcessEnvironment(env);
    disable.start(program, {QStringLiteral("--disable")});
    QVERIFY(disable.waitForFinished(30000));
    QCOMPARE(disable.exitCode(), 0);
    QCOMPARE(disable.readAllStandardOutput(),
             QByteArray("velloran-idle: off for now; remove its line (velloran-idle ...) from ~/.config/i3/config, or "
                        "it starts again at the next login.\n"));
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitCode(), 0);
    QVERIFY(waitUntil([&] { return runningSavers(install.program()).isEmpty(); }, 20000));
    if (companion.state() != QProcess::NotRunning)
        endCompanion(companion);
}

// On a fresh account xscreensaver has written no ~/.xscreensaver yet (its
// settings tool writes one once a setting is changed, and adds no program):
// the companion's line gives the whole file to make, and the real daemon,
// running already, reads it as it next blanks and runs Velloran. With the
// file there, the line says to add Velloran to it.
void TestIdleHostsEndToEnd::xscreensaverOnFreshAccount()
{
    if (!SaverHostDaemon::missing(QStringLiteral("xscreensaver")).isEmpty())
        QSKIP("xscreensaver is not installed (scripts/deps.sh test)");
    HostSession session(QStringLiteral("xscreensaver"));
    QVERIFY2(session.start(), qPrintable(session.error()));
    const QString saver = session.install.program();
    const auto noSaverLeft = qScopeGuard([&] {
        for (const SaverProcess &process : runningSavers(saver))
            ::kill(pid_t(process.pid), SIGKILL);
    });
    QTemporaryDir configHome;
    QProcessEnvironment env = session.environment(QStringLiteral("XFCE"), configHome.path());
    // The daemon's own account.
    env.insert(QStringLiteral("HOME"), session.daemon->homePath());
    auto companionSays = [&] {
        VelloranProcess companion;
        companion.setProcessEnvironment(env);
        companion.start(session.program, {QStringLiteral("--after"), after});
        companion.waitForFinished(20000);
        return companion.exitCode() == 1 ? companion.errorOutput()
                                         : QByteArray("exit ") + QByteArray::number(companion.exitCode());
    };
    const QByteArray said = companionSays();
    const QByteArray lines = fileOf(said, QStringLiteral("XFCE"));
    QCOMPARE(lines, "mode: one\nselected: 0\nprograms: \"Velloran\" " + saver.toUtf8() + " --root \\n\n");

    const QString file = QDir(session.daemon->homePath()).filePath(QStringLiteral(".xscreensaver"));
    QVERIFY(writeFileBytes(file, lines));
    QVERIFY(Unprivileged::own(file));
    int exitCode = -1;
    session.x.tool(QStringLiteral("xscreensaver-command"), {QStringLiteral("-activate")}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(waitUntil([&] { return !runningSavers(saver).isEmpty(); }, 20000), session.daemon->log().constData());

    const QByteArray withFile = companionSays();
    QVERIFY2(namesXScreenSaver(withFile, QStringLiteral("XFCE")), withFile.constData());
}

QTEST_GUILESS_MAIN(TestIdleHostsEndToEnd)
#include "tst_idlehosts_e2e.moc"
