#include "childprocess.h"
#include "desktopcompositor.h"
#include "filebytes.h"
#include "foreignwindow.h"
#include "runningsavers.h"
#include "screensaverstandin.h"
#include "sessionbus.h"
#include "sessionmanagerstandin.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandcompositor.h"
#include "waylandtrace.h"
#include "xserver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

Q_DECLARE_METATYPE(DesktopCompositor::Kind)

namespace {
// KEY_A of <linux/input-event-codes.h>.
const quint32 keyA = 30;
// The companion's delay: short, so that a test sees several idles.
const qint64 delayMs = 2000;
const QString after = QStringLiteral("2s");
// Long enough for several idles of the delay.
const int severalDelays = 7000;
const QString observerName = QStringLiteral("velloran-test-observer");

// The parent process of pid, or 0.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the ")" that ends the name: state, then the parent.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// A desktop of one kind on its private bus, velloran-idle beside a private
// Velloran, and what the test sees of them: the savers running (never more
// than one, counted at every look) and the companion's own lines.
class IdleDesktop
{
public:
    explicit IdleDesktop(DesktopCompositor::Kind kind, const QList<QSize> &outputs = {QSize(800, 600)})
        : kind(kind)
        , desktop(kind, outputs)
    {
    }
    ~IdleDesktop()
    {
        // Named connections outlive the object: the next test's bus is another.
        QDBusConnection::disconnectFromBus(observerName);
    }
    IdleDesktop(const IdleDesktop &) = delete;
    IdleDesktop &operator=(const IdleDesktop &) = delete;

    bool start()
    {
        companionProgram = install.addIdleCompanion();
        if (!install.isValid() || companionProgram.isEmpty()) {
            why = QStringLiteral("no private install");
            return false;
        }
        install.writeIni("[General]\ncolor=#ff0000\n");
        if (!desktop.start()) {
            why = desktop.error();
            return false;
        }
        observer = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(desktop.busAddress(), observerName));
        return true;
    }
    QString error() const { return why; }

    // Starts a companion with these arguments, as the session would, with
    // the user's configuration in configHome when given.
    void startCompanion(VelloranProcess &companion, const QStringList &arguments,
                        const QString &configHome = QString()) const
    {
        QProcessEnvironment env = desktop.environment();
        if (!configHome.isEmpty())
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The saver's Wayland log lands in the companion's stderr, which it
        // shares.
        if (kind == DesktopCompositor::Kind::Mutter)
            env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
        companion.setProcessEnvironment(env);
        companion.start(companionProgram, arguments);
    }

    // Until the companion holds its name on the bus.
    bool companionUp() const
    {
        return waitUntil([&] { return companionRuns(); });
    }
    bool companionRuns() const
    {
        return observer->interface()->isServiceRegistered(QStringLiteral("org.velloran.Idle")).value();
    }
    QString companion() const { return companionProgram; }

    int savers()
    {
        const QList<SaverProcess> found = runningSavers(install.program());
        QList<qint64> pids;
        for (const SaverProcess &process : found)
            pids << process.pid;
        // The sanitizer's leak check runs from a task cloned off the ending
        // saver, with its program: not a saver of its own. A process gone
        // since (no parent to read) is not running either.
        const int running = int(std::count_if(found.begin(), found.end(), [&](const SaverProcess &process) {
            const qint64 parent = parentOf(process.pid);
            return parent != 0 && !pids.contains(parent);
        }));
        most = std::max(most, running);
        return running;
    }
    int mostSavers() const { return most; }

    bool waitForSavers(int count, int timeoutMs = 60000)
    {
        return waitUntil([&] { return savers() == count; }, timeoutMs);
    }
    // No saver at all during timeoutMs.
    bool noSaverFor(int timeoutMs)
    {
        return !waitUntil([&] { return savers() > 0; }, timeoutMs);
    }

    // Until the saver shows animated rain full screen: frames of the
    // output's size from a full-screen window on Wayland (in the log from
    // offset on), Velloran's window as large as the screen on X11.
    bool showsSaver(VelloranProcess &companion, int offset)
    {
        if (kind == DesktopCompositor::Kind::Mutter) {
            return waitUntil(
                [&] {
                    const WaylandTrace trace(companion.errorOutput().mid(offset));
                    return trace.outputs().size() == 1
                        && trace.framesCovering(trace.outputs().firstKey()).size() >= WaylandTrace::animated
                        && !trace.requests("xdg_toplevel", "set_fullscreen").isEmpty();
                },
                30000);
        }
        const XServer *x = desktop.xServer();
        const QList<quint32> windows = x->waitForWindows(QStringLiteral("Velloran"), 1);
        return windows.size() == 1 && x->geometry(windows.first()) == QRect(0, 0, 800, 600);
    }

    // Presses a key until no saver runs; sinceInput restarts at each press.
    bool endWithKey(QElapsedTimer &sinceInput)
    {
        return waitUntil(
            [&] {
                sinceInput.start();
                desktop.pressKey(keyA);
                return waitUntil([&] { return savers() == 0; }, 500);
            },
            20000);
    }
    bool pressKey(QElapsedTimer &sinceInput)
    {
        sinceInput.start();
        return desktop.pressKey(keyA);
    }

    DesktopCompositor &compositor() { return desktop; }
    QString busAddress() const { return desktop.busAddress(); }
    QString saverProgram() const { return install.program(); }

private:
    DesktopCompositor::Kind kind;
    DesktopCompositor desktop;
    VelloranInstall install;
    QString companionProgram;
    std::unique_ptr<QDBusConnection> observer;
    int most = 0;
    QString why;
};

// What the companion itself said (the saver's Wayland log left out).
QList<QByteArray> companionLines(VelloranProcess &companion)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : WaylandTrace(companion.errorOutput()).otherLines())
        if (line.startsWith("velloran-idle:"))
            lines << line;
    return lines;
}

// Ends the companion with SIGTERM; its exit code, or -1.
int endCompanion(VelloranProcess &companion)
{
    companion.terminate();
    if (!companion.waitForFinished(20000) || companion.exitStatus() != QProcess::NormalExit)
        return -1;
    return companion.exitCode();
}

// The window that has the focus, as the window manager says (_NET_ACTIVE_WINDOW),
// or 0.
quint32 activeWindow(const XServer &x)
{
    return x.tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toUInt();
}

// Raises window and gives it the focus, through the window manager as a
// program's own request would; true once it has it.
bool activate(const XServer &x, quint32 window)
{
    int exitCode = -1;
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), decimal(window)},
           &exitCode);
    return exitCode == 0 && activeWindow(x) == window;
}
} // namespace

class TestIdleCompanionEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void startsAtIdle_data();
    void startsAtIdle();
    void inhibitorHoldsIdleBack_data();
    void inhibitorHoldsIdleBack();
    void shieldEndsSaver_data();
    void shieldEndsSaver();
    void focusTakenByAnotherWindow_data();
    void focusTakenByAnotherWindow();
    void focusBetweenOwnWindows();
    void killedSaverStartsAgain();
    void followsMonitorAway();
    void secondCompanionExits();
    void enableAndDisable();
    void signalsEndBoth_data();
    void signalsEndBoth();
    void noIdleMonitor_data();
    void noIdleMonitor();
    void helpAndVersion_data();
    void helpAndVersion();
    void badCommandLine_data();
    void badCommandLine();

private:
    void kinds();
};

void TestIdleCompanionEndToEnd::kinds()
{
    QTest::addColumn<DesktopCompositor::Kind>("kind");
    QTest::newRow("GNOME, mutter on Wayland") << DesktopCompositor::Kind::Mutter;
    QTest::newRow("Cinnamon, muffin on X11") << DesktopCompositor::Kind::Muffin;
}

void TestIdleCompanionEndToEnd::startsAtIdle_data()
{
    kinds();
}

// The saver comes full screen once the delay has passed without input, and
// not before; a key ends it with 0, and the next idle starts it again.
void TestIdleCompanionEndToEnd::startsAtIdle()
{
    QFETCH(DesktopCompositor::Kind, kind);
    IdleDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QElapsedTimer sinceInput;
    QVERIFY2(desktop.pressKey(sinceInput), qPrintable(desktop.compositor().error()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());

    for (int round = 1; round <= 2; ++round) {
        const int offset = companion.errorOutput().size();
        QVERIFY2(desktop.waitForSavers(1), qPrintable(QString::fromLocal8Bit(companion.errorOutput().right(2000))));
        const qint64 waited = sinceInput.elapsed();
        qInfo("round %d: the saver started %lld ms after the last input", round, waited);
        QVERIFY2(waited >= delayMs, qPrintable(QStringLiteral("after %1 ms").arg(waited)));
        QVERIFY(desktop.showsSaver(companion, offset));
        QVERIFY2(desktop.endWithKey(sinceInput), qPrintable(desktop.compositor().error()));
    }
    QCOMPARE(desktop.mostSavers(), 1);
    // It reports a saver that ended otherwise than with 0.
    QCOMPARE(companionLines(companion), QList<QByteArray>());
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleCompanionEndToEnd::inhibitorHoldsIdleBack_data()
{
    kinds();
}

// A video or a call inhibits idleness through the session manager: no
// saver then, however long; once released, the saver starts. The session
// manager is a stand-in (gnome-session and cinnamon-session do not run
// headless here): what is tested is the real compositor's idle monitor
// holding its watch back, and the companion relying on it.
void TestIdleCompanionEndToEnd::inhibitorHoldsIdleBack()
{
    QFETCH(DesktopCompositor::Kind, kind);
    IdleDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    SessionManagerStandIn sessionManager;
    QVERIFY(sessionManager.start(desktop.busAddress()));
    sessionManager.setInhibitedActions(SessionManagerStandIn::idleInhibited);
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());

    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while idleness was inhibited");
    sessionManager.setInhibitedActions(0);
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(desktop.showsSaver(companion, 0));
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
    QVERIFY(desktop.waitForSavers(0));
}

void TestIdleCompanionEndToEnd::shieldEndsSaver_data()
{
    QTest::addColumn<DesktopCompositor::Kind>("kind");
    QTest::addColumn<QString>("shieldService");
    QTest::newRow("GNOME Shell's shield") << DesktopCompositor::Kind::Mutter << QStringLiteral("org.gnome.ScreenSaver");
    QTest::newRow("Cinnamon's shield") << DesktopCompositor::Kind::Muffin << QStringLiteral("org.cinnamon.ScreenSaver");
}

// The desktop blanks or locks: the saver ends at once, with 0, and does not
// come back while the shield is up, even at the next idle. Once it is down,
// the next idle brings the saver again.
void TestIdleCompanionEndToEnd::shieldEndsSaver()
{
    QFETCH(DesktopCompositor::Kind, kind);
    QFETCH(QString, shieldService);
    IdleDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    ScreenSaverStandIn shield(shieldService);
    QVERIFY(shield.start(desktop.busAddress()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));

    QElapsedTimer sinceShield;
    sinceShield.start();
    shield.setActive(true);
    QVERIFY(desktop.waitForSavers(0, 10000));
    qInfo("the saver ended %lld ms after ActiveChanged(true)", sinceShield.elapsed());
    QCOMPARE(companionLines(companion), QList<QByteArray>());

    // Input, then idle again: the monitor fires, but the shield is up.
    QElapsedTimer sinceInput;
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started over the shield");

    shield.setActive(false);
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(sinceInput.elapsed() >= delayMs);
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleCompanionEndToEnd::focusTakenByAnotherWindow_data()
{
    QTest::addColumn<bool>("byCompanion");
    QTest::newRow("velloran-idle's saver ends") << true;
    QTest::newRow("Velloran --root by hand runs on") << false;
}

// On X11 (Cinnamon's muffin) a reminder raises its window over the saver and
// takes the keyboard focus: the companion's saver ends, with 0, rather than
// draw on unseen behind it. It held no grab meanwhile, which would keep the
// desktop's locker from locking. A saver the user started with --root alone,
// as an idle daemon of their own would, runs on as before.
void TestIdleCompanionEndToEnd::focusTakenByAnotherWindow()
{
    QFETCH(bool, byCompanion);
    IdleDesktop desktop(DesktopCompositor::Kind::Muffin);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    const XServer &x = *desktop.compositor().xServer();
    Host reminder;
    QVERIFY(reminder.start(x));

    // The companion, or the saver the user started.
    VelloranProcess started;
    if (byCompanion) {
        desktop.startCompanion(started, {QStringLiteral("--after"), after});
        QVERIFY(desktop.companionUp());
    } else {
        started.setProcessEnvironment(desktop.compositor().environment());
        started.start(desktop.saverProgram(), {QStringLiteral("--root")});
    }
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(desktop.showsSaver(started, 0));
    const quint32 saverWindow = x.findWindows(QStringLiteral("Velloran")).value(0);
    QVERIFY2(waitUntil([&] { return activeWindow(x) == saverWindow; }), "the saver never had the focus");
    QVERIFY2(x.inputGrabbable(), "the keyboard or the pointer is grabbed while the saver runs");
    QCOMPARE(desktop.savers(), 1);

    QVERIFY(activate(x, reminder.id));
    if (byCompanion) {
        QVERIFY2(desktop.waitForSavers(0, 10000), "the saver runs on behind the reminder");
        QCOMPARE(companionLines(started), QList<QByteArray>());
        QCOMPARE(activeWindow(x), reminder.id);
    } else {
        QVERIFY2(!waitUntil([&] { return desktop.savers() == 0; }, 3000), "the saver ended without input");
    }
    // SIGTERM ends either with 0.
    QCOMPARE(endCompanion(started), 0);
    QCOMPARE(desktop.mostSavers(), 1);
}

// Two screens, one saver window on each: the focus passing between them, to
// and fro, is no other program's, and the saver runs on until a key.
void TestIdleCompanionEndToEnd::focusBetweenOwnWindows()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Muffin, {QSize(800, 600), QSize(800, 600)});
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    const XServer &x = *desktop.compositor().xServer();
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    QList<quint32> windows = x.waitForWindows(QStringLiteral("Velloran"), 2);
    QCOMPARE(windows.size(), 2);
    QList<QRect> covered{x.geometry(windows.at(0)), x.geometry(windows.at(1))};
    std::sort(covered.begin(), covered.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    QCOMPARE(covered, (QList<QRect>{QRect(0, 0, 800, 600), QRect(800, 0, 800, 600)}));
    QVERIFY(x.inputGrabbable());

    for (int pass = 1; pass <= 3; ++pass) {
        for (const quint32 window : qAsConst(windows))
            QVERIFY2(activate(x, window), qPrintable(QStringLiteral("pass %1").arg(pass)));
    }
    QVERIFY2(!waitUntil([&] { return desktop.savers() == 0; }, 3000), "the saver ended on its own windows' focus");
    QElapsedTimer sinceInput;
    QVERIFY2(desktop.endWithKey(sinceInput), qPrintable(desktop.compositor().error()));
    QCOMPARE(companionLines(companion), QList<QByteArray>());
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

// A saver that crashed or was killed is not waited for: the next idle
// starts one again, and the companion says what happened.
void TestIdleCompanionEndToEnd::killedSaverStartsAgain()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    const QList<SaverProcess> running = runningSavers(desktop.saverProgram());
    QCOMPARE(running.size(), 1);
    QCOMPARE(::kill(pid_t(running.first().pid), SIGKILL), 0);
    QVERIFY(desktop.waitForSavers(0));
    QVERIFY(waitUntil([&] { return !companionLines(companion).isEmpty(); }));
    QVERIFY2(companionLines(companion).first().contains("killed"), companionLines(companion).first());

    QElapsedTimer sinceInput;
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(sinceInput.elapsed() >= delayMs);
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

// The compositor goes, taking its idle monitor and watch with it, and comes
// back, as when a window manager restarts: the companion watches the new
// monitor.
void TestIdleCompanionEndToEnd::followsMonitorAway()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    // The saver goes with its compositor.
    QVERIFY2(desktop.compositor().restart(), qPrintable(desktop.compositor().error()));
    QVERIFY(desktop.waitForSavers(0));
    QCOMPARE(companion.state(), QProcess::Running);

    const int offset = companion.errorOutput().size();
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(desktop.showsSaver(companion, offset));
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

// One companion per session: a second says so, ends with 1 and starts no
// saver of its own.
void TestIdleCompanionEndToEnd::secondCompanionExits()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess first;
    desktop.startCompanion(first, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());

    VelloranProcess second;
    desktop.startCompanion(second, {QStringLiteral("--after"), QStringLiteral("1s")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(second.errorOutput(), QByteArray("velloran-idle: already running in this session.\n"));

    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(!waitUntil([&] { return desktop.savers() > 1; }, severalDelays / 2));
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(first), 0);
}

// On and off, one command each, as a user types them: --enable writes the
// user's own autostart entry, which GNOME and Cinnamon run at login, and
// starts the companion now; --disable removes the entry and ends the
// companion, and its saver with it.
void TestIdleCompanionEndToEnd::enableAndDisable()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    const QString entry = configHome.filePath(QStringLiteral("autostart/velloran-idle.desktop"));

    VelloranProcess enable;
    desktop.startCompanion(enable, {QStringLiteral("--enable"), QStringLiteral("--after"), after}, configHome.path());
    QVERIFY(enable.waitForFinished(20000));
    QCOMPARE(enable.exitCode(), 0);
    QCOMPARE(enable.readAllStandardOutput(),
             QByteArray("velloran-idle: on, from now and at every login (") + entry.toUtf8() + ").\n");
    const QByteArray program = desktop.companion().toUtf8();
    QCOMPARE(fileBytes(entry), QByteArray("[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=Velloran at idle\n"
                                          "Comment=Starts the Velloran screen saver when the desktop is idle\n"
                                          "Icon=velloran\n"
                                          "TryExec=")
                 + program + "\nExec=" + program
                 + " --after 2s\n"
                   "OnlyShowIn=GNOME;X-Cinnamon;\n"
                   "NoDisplay=true\n"
                   "X-GNOME-Autostart-enabled=true\n");
    int valid = -1;
    const QByteArray validation = runTool(QProcessEnvironment::systemEnvironment(),
                                          QStringLiteral("desktop-file-validate"), {entry}, &valid, 15000);
    QVERIFY2(valid == 0 && validation.isEmpty(), validation.constData());
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));

    for (int time = 1; time <= 2; ++time) {
        VelloranProcess disable;
        desktop.startCompanion(disable, {QStringLiteral("--disable")}, configHome.path());
        QVERIFY(disable.waitForFinished(30000));
        QCOMPARE(disable.exitCode(), 0);
        QCOMPARE(disable.readAllStandardOutput(), QByteArray("velloran-idle: off.\n"));
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!desktop.companionRuns());
        QVERIFY(desktop.waitForSavers(0));
    }
    QCOMPARE(desktop.mostSavers(), 1);
}

void TestIdleCompanionEndToEnd::signalsEndBoth_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The session ends: the companion ends with 0, and the saver with it, with 0
// too (the companion would say otherwise).
void TestIdleCompanionEndToEnd::signalsEndBoth()
{
    QFETCH(int, signal);
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    // Up and running: its own ending is what is seen.
    QVERIFY(desktop.showsSaver(companion, 0));

    QCOMPARE(::kill(pid_t(companion.processId()), signal), 0);
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 0);
    QCOMPARE(desktop.savers(), 0);
    QCOMPARE(companionLines(companion).join('\n'), QByteArray());
}

void TestIdleCompanionEndToEnd::noIdleMonitor_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QByteArray>("line");
    const QByteArray noMonitor = "velloran-idle: no idle monitor of GNOME or Cinnamon on the session bus; elsewhere "
                                 "swayidle, xscreensaver, MATE's screen saver or xsecurelock start Velloran.\n";
    QTest::newRow("plain X11") << QStringLiteral("xvfb") << noMonitor;
    QTest::newRow("Weston") << QStringLiteral("weston") << noMonitor;
    QTest::newRow("no session bus") << QStringLiteral("nobus")
                                    << QByteArray("velloran-idle: no session bus (");
}

// Where no GNOME or Cinnamon compositor offers its idle monitor, the
// companion names what works there, in one line, and ends with 1 at once.
void TestIdleCompanionEndToEnd::noIdleMonitor()
{
    QFETCH(QString, session);
    QFETCH(QByteArray, line);
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    SessionBus bus;
    XServer x;
    std::unique_ptr<WaylandCompositor> weston;
    QProcessEnvironment env;
    if (session == QLatin1String("nobus")) {
        QVERIFY2(x.start(), qPrintable(x.error()));
        env = x.environment();
    } else {
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        if (session == QLatin1String("weston")) {
            weston = std::make_unique<WaylandCompositor>(WaylandCompositor::Kind::Weston);
            QVERIFY2(weston->start(), qPrintable(weston->error()));
            env = weston->environment();
        } else {
            QVERIFY2(x.start(), qPrintable(x.error()));
            env = x.environment();
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    QElapsedTimer took;
    took.start();
    companion.start(program, {QStringLiteral("--after"), after});
    QVERIFY(companion.waitForFinished(20000));
    qInfo("ended after %lld ms", took.elapsed());
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 1);
    const QByteArray said = companion.errorOutput();
    QVERIFY2(said.startsWith(line) && said.count('\n') == 1 && said.endsWith('\n'), said);
    QCOMPARE(companion.readAllStandardOutput(), QByteArray());
    QCOMPARE(runningSavers(install.program()).size(), 0);
}

void TestIdleCompanionEndToEnd::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QStringList usage{"Usage: velloran-idle [--after DELAY]", "--enable", "--disable", "10m, 90s", "swayidle"};
    QTest::newRow("--help") << QStringList{"--help"} << usage;
    QTest::newRow("-h") << QStringList{"-h"} << usage;
    QTest::newRow("--after 0 --help") << QStringList{"--after", "0", "--help"} << usage;
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{QStringLiteral("velloran-idle " VELLORAN_PROJECT_VERSION "\n")};
}

// Answered at once, without a session bus, as Velloran answers them.
void TestIdleCompanionEndToEnd::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    VelloranProcess companion;
    companion.start(program, arguments);
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 0);
    QCOMPARE(companion.errorOutput(), QByteArray());
    const QString out = QString::fromLocal8Bit(companion.readAllStandardOutput());
    if (expected.size() == 1) {
        QCOMPARE(out, expected.first());
    } else {
        for (const QString &part : expected)
            QVERIFY2(out.contains(part), qPrintable(part + QStringLiteral(" missing from:\n") + out));
    }
}

void TestIdleCompanionEndToEnd::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("line");
    const QByteArray notADelay = "is not a delay: give minutes (10) or a number with m or s (10m, 90s), more than "
                                 "none and at most a day.\n";
    for (const char *delay : {"0", "0s", "0.0001s", "-5", "abc", "10h", "1.5.3", " 10", "1441", "86401s", "1440.5"})
        QTest::newRow(delay) << QStringList{QStringLiteral("--after"), QString::fromLatin1(delay)}
                             << QByteArray("velloran-idle: \"") + delay + "\" " + notADelay;
    QTest::newRow("--after=") << QStringList{QStringLiteral("--after=")}
                              << QByteArray("velloran-idle: \"\" ") + notADelay;
    QTest::newRow("no delay") << QStringList{QStringLiteral("--after")}
                              << QByteArray("velloran-idle: --after needs a delay, such as 10m or 90s.\n");
    QTest::newRow("unknown") << QStringList{QStringLiteral("--root")}
                             << QByteArray("velloran-idle: unknown argument \"--root\"; see velloran-idle --help.\n");
}

// A bad delay or argument: one line on stderr and 2, before anything runs.
void TestIdleCompanionEndToEnd::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    VelloranProcess companion;
    companion.start(program, arguments);
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 2);
    QCOMPARE(companion.errorOutput(), line);
    QCOMPARE(companion.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestIdleCompanionEndToEnd)
#include "tst_idlecompanion_e2e.moc"
