#include "childprocess.h"
#include "companionexit.h"
#include "companiononbus.h"
#include "desktopcompositor.h"
#include "filebytes.h"
#include "runningsavers.h"
#include "savertally.h"
#include "sessionbus.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandcompositor.h"
#include "waylandtrace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
// KEY_A of <linux/input-event-codes.h>.
const quint32 keyA = 30;
// The companion's delay: short, so that a test sees several idles.
const qint64 delayMs = 2000;
const QString after = QStringLiteral("2s");
// Long enough for several idles of the delay.
const int severalDelays = 7000;

enum class Desktop { KWin, Sway, Labwc };

// Why a row of this desktop cannot run here, or empty: labwc is Debian 13's.
QString missingCompositor(Desktop kind)
{
    if (kind == Desktop::Labwc && QStandardPaths::findExecutable(QStringLiteral("labwc")).isEmpty())
        return QStringLiteral("labwc is not installed (it is not in Debian 12)");
    return QString();
}

// The ext_idle_notification_v1 idled events the companion had, in its
// Wayland log (WAYLAND_DEBUG=client).
int idledEvents(VelloranProcess &companion)
{
    int count = 0;
    for (const QByteArray &line : companion.errorOutput().split('\n'))
        count += line.contains("ext_idle_notification_v1") && line.endsWith(".idled()");
    return count;
}

// Whether a process named comm runs as a child of parent.
bool childNamed(qint64 parent, const QByteArray &comm)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == comm && rest.value(1).toLongLong() == parent)
            return true;
    }
    return false;
}

// A field of /proc/pid/status in kB (VmHWM) or as a count, or -1.
qint64 statusField(const QString &file, const QByteArray &field)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The times any thread of pid was woken (context switches, both kinds).
qint64 wakeups(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = tasks.filePath(task + QStringLiteral("/status"));
        total += statusField(status, "voluntary_ctxt_switches") + statusField(status, "nonvoluntary_ctxt_switches");
    }
    return total;
}

// A Wayland desktop whose compositor offers an idle protocol, headless on a
// private session bus: KDE's kwin_wayland (ext_idle_notifier_v1), with its
// screen locker or not, sway (Debian 12's: org_kde_kwin_idle only) or
// labwc, with velloran-idle beside a private Velloran.
class WaylandDesktop
{
public:
    explicit WaylandDesktop(Desktop kind, bool kdeLocker = false)
        : kind(kind)
        , kdeLocker(kdeLocker)
    {
    }
    ~WaylandDesktop()
    {
        stopServer(player);
        // A saver left behind by a failed test goes before its desktop.
        tally.killAll();
    }
    WaylandDesktop(const WaylandDesktop &) = delete;
    WaylandDesktop &operator=(const WaylandDesktop &) = delete;

    bool start()
    {
        companionProgram = install.addIdleCompanion();
        if (!install.isValid() || companionProgram.isEmpty()) {
            why = QStringLiteral("no private install");
            return false;
        }
        install.writeIni("[General]\ncolor=#ff0000\n");
        if (kind == Desktop::KWin) {
            kwin = std::make_unique<DesktopCompositor>(DesktopCompositor::Kind::KWin, QList<QSize>{QSize(800, 600)},
                                                       kdeLocker);
            if (!kwin->start()) {
                why = kwin->error();
                return false;
            }
            if (!kwin->note().isEmpty())
                qInfo("%s", qPrintable(kwin->note()));
            return true;
        }
        if (!bus.start()) {
            why = bus.error();
            return false;
        }
        wlroots = std::make_unique<WaylandCompositor>(kind == Desktop::Sway ? WaylandCompositor::Kind::Sway
                                                                            : WaylandCompositor::Kind::Labwc);
        if (!wlroots->start()) {
            why = wlroots->error();
            return false;
        }
        return true;
    }
    QString error() const { return why; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = kwin ? kwin->environment() : wlroots->environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), kwin ? kwin->busAddress() : bus.address());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    void startCompanion(VelloranProcess &companion, const QString &delay = after) const
    {
        companion.setProcessEnvironment(environment());
        companion.start(companionProgram, {QStringLiteral("--after"), delay});
    }

    bool pressKey()
    {
        sinceInput.start();
        if (kwin)
            return kwin->pressKey(keyA);
        int exitCode = -1;
        wlroots->tool(QStringLiteral("wtype"), {QStringLiteral("a")}, &exitCode);
        return exitCode == 0;
    }
    qint64 idleFor() const { return sinceInput.elapsed(); }

    // Presses a key until no saver runs: the first may come before the
    // saver has the keyboard.
    bool endWithKey()
    {
        if (wlroots) {
            if (!wlroots->typeUntil([&] { return savers() == 0; }, 20000))
                return false;
            // The idle counts from the last of those keys, which came at
            // some point of their interval: one more, after a pause in
            // which wtype's keyboard attaches (a key sent as it does may be
            // lost), counted from when it has been sent.
            int exitCode = -1;
            wlroots->tool(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("300"), QStringLiteral("a")},
                          &exitCode);
            sinceInput.start();
            return exitCode == 0;
        }
        return waitUntil(
            [&] {
                pressKey();
                return waitUntil([&] { return savers() == 0; }, 500);
            },
            20000);
    }

    // Savers running now; the most seen at once is kept.
    int savers() { return tally.count(); }
    int mostSavers() const { return tally.most(); }
    bool waitForSavers(int count, int timeoutMs = 60000) { return tally.waitFor(count, timeoutMs); }
    // No saver at all during timeoutMs.
    bool noSaverFor(int timeoutMs) { return tally.noneFor(timeoutMs); }

    // A real mpv plays a generated video in a window until stopPlayer();
    // true once it has asked the compositor to hold idleness back, as every
    // playing mpv does.
    bool startPlayer()
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::MergedChannels);
        // No key of the test's does anything to it.
        player.start(QStringLiteral("mpv"),
                     {QStringLiteral("--no-config"), QStringLiteral("--no-input-default-bindings"),
                      QStringLiteral("--no-audio"), QStringLiteral("--vo=wlshm"), QStringLiteral("--loop=inf"),
                      QStringLiteral("av://lavfi:testsrc=size=320x240:rate=25")});
        return player.waitForStarted(5000) && waitUntil([&] {
                   playerLog += player.readAll();
                   return playerLog.contains("create_inhibitor(") || player.state() == QProcess::NotRunning;
               }, 20000) && player.state() == QProcess::Running;
    }
    QByteArray playerOutput()
    {
        playerLog += player.readAll();
        return playerLog.right(3000);
    }
    bool stopPlayer()
    {
        player.terminate();
        return player.waitForFinished(10000);
    }

    // Ends the compositor as a session's end does: KWin is started again on
    // the same socket, as a restarting compositor would be; sway and labwc
    // are told to exit.
    bool endCompositor()
    {
        if (kwin)
            return kwin->restart();
        wlroots->exit();
        return true;
    }

    QString compositorError() const { return kwin ? kwin->error() : wlroots->error(); }
    // KWin only.
    qint64 compositorPid() const { return kwin->processId(); }
    QString busAddress() const { return kwin ? kwin->busAddress() : bus.address(); }
    QString companion() const { return companionProgram; }

private:
    Desktop kind;
    bool kdeLocker;
    SessionBus bus;
    std::unique_ptr<DesktopCompositor> kwin;
    std::unique_ptr<WaylandCompositor> wlroots;
    VelloranInstall install;
    SaverTally tally{install.program()};
    QString companionProgram;
    QProcess player;
    QByteArray playerLog;
    QElapsedTimer sinceInput;
    QString why;
};

} // namespace

Q_DECLARE_METATYPE(Desktop)

class TestIdleWaylandEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void startsAtIdle_data();
    void startsAtIdle();
    void compositorGoesAway_data();
    void compositorGoesAway();
    void quietWhileWaiting_data();
    void quietWhileWaiting();
    void enableAndDisable_data();
    void enableAndDisable();
    void delayBeforeKdeLocks_data();
    void delayBeforeKdeLocks();
    void endsWhenKdeLocks();
    void noIdleProtocol_data();
    void noIdleProtocol();

private:
    void desktops();
    void wlrootsDesktops();
};

void TestIdleWaylandEndToEnd::desktops()
{
    QTest::addColumn<Desktop>("kind");
    QTest::newRow("KDE Plasma, kwin_wayland, ext_idle_notifier_v1") << Desktop::KWin;
    wlrootsDesktops();
}

void TestIdleWaylandEndToEnd::wlrootsDesktops()
{
    QTest::newRow("sway, org_kde_kwin_idle") << Desktop::Sway;
    QTest::newRow("labwc, ext_idle_notifier_v1") << Desktop::Labwc;
}

void TestIdleWaylandEndToEnd::startsAtIdle_data()
{
    desktops();
}

// The compositor tells the companion of idleness: the saver starts once the
// delay has passed without input and not before, a key ends it, and the
// next idle starts it again. While a real mpv plays a video, the compositor
// holds idleness back and no saver starts; once mpv has quit, one does.
void TestIdleWaylandEndToEnd::startsAtIdle()
{
    QFETCH(Desktop, kind);
    if (const QString why = missingCompositor(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    WaylandDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QVERIFY(desktop.pressKey());
    VelloranProcess companion;
    desktop.startCompanion(companion);

    for (int round = 1; round <= 2; ++round) {
        QVERIFY2(desktop.waitForSavers(1), companion.errorOutput().right(2000).constData());
        const qint64 waited = desktop.idleFor();
        qInfo("round %d: the saver started %lld ms after the last input", round, waited);
        // KWin's idle timer is a coarse Qt timer, which may fire up to 5 %
        // early.
        QVERIFY2(waited >= delayMs * 95 / 100, qPrintable(QStringLiteral("after %1 ms").arg(waited)));
        QVERIFY(desktop.endWithKey());
    }

    QVERIFY2(desktop.startPlayer(), desktop.playerOutput().constData());
    // A saver that came while mpv was starting goes; then none comes.
    QVERIFY(desktop.endWithKey());
    QVERIFY2(desktop.noSaverFor(severalDelays), desktop.playerOutput().constData());
    QVERIFY(desktop.stopPlayer());
    QVERIFY(desktop.waitForSavers(1, 30000));

    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(companionLines(companion), QList<QByteArray>());
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleWaylandEndToEnd::compositorGoesAway_data()
{
    desktops();
}

// The compositor ends while a saver runs. KWin started again on the same
// socket (as KWin's wrapper does after a crash) keeps the session: the
// companion says it went and came back, and the next idle starts a saver
// again. sway or labwc gone for good takes the session along: after its
// wait the companion says so and ends with 1, leaving no saver.
void TestIdleWaylandEndToEnd::compositorGoesAway()
{
    QFETCH(Desktop, kind);
    if (const QString why = missingCompositor(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    WaylandDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    desktop.startCompanion(companion);
    QVERIFY(desktop.waitForSavers(1));

    QVERIFY2(desktop.endCompositor(), qPrintable(desktop.compositorError().right(2000)));
    // The saver, a client of the same compositor, may end on its own (with
    // 1, or by SIGPIPE as it wrote), which the companion reports as it
    // always does.
    auto saverLine = [](const QByteArray &line) {
        return line.startsWith("velloran-idle: Velloran ended with status ")
            || line == "velloran-idle: Velloran crashed or was killed.";
    };
    if (kind == Desktop::KWin) {
        QVERIFY2(waitUntil([&] { return companionLines(companion).contains("velloran-idle: the Wayland compositor "
                                                                           "is back."); },
                           30000),
                 companion.errorOutput().right(2000).constData());
        QCOMPARE(companion.state(), QProcess::Running);
        QVERIFY(desktop.waitForSavers(0, 20000));
        // Followed again: the next idle brings a saver, and a key ends it.
        QVERIFY2(desktop.waitForSavers(1, 30000), companion.errorOutput().right(2000).constData());
        QVERIFY(desktop.endWithKey());
        QCOMPARE(endCompanion(companion), 0);
    } else {
        QVERIFY2(companion.waitForFinished(40000), companion.errorOutput().right(2000).constData());
        QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
        QCOMPARE(companion.exitCode(), 1);
        QVERIFY(desktop.waitForSavers(0, 20000));
    }
    const QList<QByteArray> lines = companionLines(companion);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.first().startsWith("velloran-idle: the Wayland compositor went away (")
                 && lines.first().endsWith("); waiting 15 s for it to come back."),
             lines.first());
    const QByteArray last = kind == Desktop::KWin ? QByteArray("velloran-idle: the Wayland compositor is back.")
                                                  : QByteArray("velloran-idle: the Wayland compositor did not come "
                                                               "back; the session is over, so this companion ends.");
    QCOMPARE(lines.count(last), 1);
    for (const QByteArray &line : lines.mid(1))
        QVERIFY2(line == last || saverLine(line), line);
    QCOMPARE(desktop.mostSavers(), 1);
}

void TestIdleWaylandEndToEnd::quietWhileWaiting_data()
{
    QTest::addColumn<Desktop>("kind");
    wlrootsDesktops();
}

// While it waits, the companion reads the compositor's socket only when
// the compositor writes: no timer wakes it, and it stays small.
void TestIdleWaylandEndToEnd::quietWhileWaiting()
{
    QFETCH(Desktop, kind);
    if (const QString why = missingCompositor(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    WaylandDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    desktop.startCompanion(companion, QStringLiteral("10m"));
    QVERIFY(companion.waitForStarted(5000));
    // Settled: its bus name and Wayland objects are set up.
    QTest::qWait(2000);
    QCOMPARE(companion.state(), QProcess::Running);
    const qint64 before = wakeups(companion.processId());
    QTest::qWait(10000);
    const qint64 woken = wakeups(companion.processId()) - before;
    const qint64 peakKb = statusField(QStringLiteral("/proc/%1/status").arg(companion.processId()), "VmHWM");
    qInfo("woken %lld times in 10 s; VmHWM %lld kB", woken, peakKb);
    QVERIFY2(woken <= 10, qPrintable(QString::number(woken)));
    // A sanitizer build's shadow memory is not the companion's own.
    if (!qEnvironmentVariableIsEmpty("ASAN_OPTIONS"))
        qInfo("a sanitizer build: VmHWM not compared");
    else
        QVERIFY2(peakKb > 0 && peakKb <= 15 * 1024, qPrintable(QString::number(peakKb)));
    QCOMPARE(desktop.savers(), 0);
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleWaylandEndToEnd::enableAndDisable_data()
{
    desktops();
}

// --enable as a user runs it in the session, with a companion running
// already. KDE Plasma runs XDG autostart: the entry is written and a
// companion with the new delay replaces the running one at once. sway and
// labwc run none: nothing is written, the line for the user's own start-up
// file is printed, and the running companion stays. --disable undoes either.
void TestIdleWaylandEndToEnd::enableAndDisable()
{
    QFETCH(Desktop, kind);
    if (const QString why = missingCompositor(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    WaylandDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    QVERIFY(configHome.isValid());
    const QString entry = configHome.filePath(QStringLiteral("autostart/velloran-idle.desktop"));
    QProcessEnvironment env = desktop.environment();
    // As each session sets it.
    const QString session = kind == Desktop::KWin ? QStringLiteral("KDE")
        : kind == Desktop::Sway                   ? QStringLiteral("sway")
                                                  : QStringLiteral("labwc:wlroots");
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), session);
    // labwc's autostart is a shell script.
    const QByteArray startFile = kind == Desktop::Sway ? "~/.config/sway/config" : "~/.config/labwc/autostart";
    const QByteArray startLine = kind == Desktop::Sway ? "exec " + desktop.companion().toLocal8Bit() + " --after 2m"
                                                       : desktop.companion().toLocal8Bit() + " --after 2m &";
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    VelloranProcess running;
    running.setProcessEnvironment(env);
    running.start(desktop.companion(), {QStringLiteral("--after"), QStringLiteral("10m")});
    // Its state is Running from here on, whether or not the waits below let
    // the start's notice through.
    QVERIFY(running.waitForStarted(10000));
    QVERIFY(waitUntil([&] { return companionOnBus(desktop.busAddress()) == running.processId(); }, 20000));
    const auto noCompanionLeft = qScopeGuard([&] { endDetachedCompanion(desktop.busAddress(), running.processId()); });
    auto run = [&](const QStringList &arguments, QByteArray *out) {
        VelloranProcess program;
        program.setProcessEnvironment(env);
        program.start(desktop.companion(), arguments);
        const bool ended = program.waitForFinished(40000) && program.exitStatus() == QProcess::NormalExit;
        *out = program.readAllStandardOutput() + program.errorOutput();
        return ended ? program.exitCode() : -1;
    };

    QByteArray said;
    QCOMPARE(run({QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("2m")}, &said), 0);
    qint64 now = 0;
    if (kind == Desktop::KWin) {
        QCOMPARE(QString::fromLocal8Bit(said),
                 QStringLiteral("velloran-idle: on, from now and at every login (%1).\n").arg(entry));
        QVERIFY(QFile::exists(entry));
        QVERIFY(running.waitForFinished(20000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
        QVERIFY(waitUntil([&] { return (now = companionOnBus(desktop.busAddress())) > 0; }, 20000));
        QCOMPARE(argumentsOf(now), (QList<QByteArray>{desktop.companion().toLocal8Bit(), "--after", "2m"}));
    } else {
        QCOMPARE(said, "velloran-idle: " + session.split(QLatin1Char(':')).first().toLocal8Bit()
                           + " is no desktop known to run XDG autostart, so nothing was written; to start it at "
                             "every login, add this line to "
                           + startFile + ":\n" + startLine + "\n");
        QCOMPARE(QDir(configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(running.state(), QProcess::Running);
        now = running.processId();
        QCOMPARE(companionOnBus(desktop.busAddress()), now);
    }

    QCOMPARE(run({QStringLiteral("--disable")}, &said), 0);
    QCOMPARE(said, kind == Desktop::KWin ? QByteArray("velloran-idle: off.\n")
                                         : "velloran-idle: off for now; remove its line (velloran-idle ...) from "
                                             + startFile + ", or it starts again at the next login.\n");
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(companionOnBus(desktop.busAddress()), 0);
    if (kind != Desktop::KWin) {
        QVERIFY(running.waitForFinished(20000));
        QCOMPARE(running.exitCode(), 0);
    }
    QCOMPARE(desktop.mostSavers(), 0);
}

void TestIdleWaylandEndToEnd::delayBeforeKdeLocks_data()
{
    // kscreenlockerrc's text: the user's, and the system's default in
    // XDG_CONFIG_DIRS (empty: no file).
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("watchMs");
    QTest::addColumn<QByteArray>("said");
    const QStringList none;
    QTest::newRow("Plasma's default, 5 min: a minute before") << QByteArray() << QByteArray() << none
                                                              << qint64(240000) << QByteArray();
    QTest::newRow("11 min: 10 min") << QByteArray("[Daemon]\nTimeout=11\n") << QByteArray() << none
                                    << qint64(600000) << QByteArray();
    QTest::newRow("3 min: a minute before") << QByteArray("[Daemon]\nTimeout=3\n") << QByteArray() << none
                                            << qint64(120000) << QByteArray();
    QTest::newRow("never locks by itself: 10 min") << QByteArray("[Daemon]\nAutolock=false\n") << QByteArray()
                                                   << none << qint64(600000) << QByteArray();
    QTest::newRow("the system's 2 min: half") << QByteArray() << QByteArray("[Daemon]\nTimeout=2\n") << none
                                              << qint64(60000) << QByteArray();
    QTest::newRow("the user's 8 min over the system's 2") << QByteArray("[Daemon]\nTimeout=8\n")
                                                          << QByteArray("[Daemon]\nTimeout=2\n") << none
                                                          << qint64(420000) << QByteArray();
    QTest::newRow("--after 4m stands") << QByteArray() << QByteArray()
                                       << QStringList{QStringLiteral("--after"), QStringLiteral("4m")}
                                       << qint64(240000) << QByteArray();
    QTest::newRow("--after 10m, Plasma's 5 min: said")
        << QByteArray() << QByteArray() << QStringList{QStringLiteral("--after"), QStringLiteral("10m")}
        << qint64(600000)
        << QByteArray("velloran-idle: KDE Plasma locks the screen after 5 minutes idle, before Velloran's delay of "
                      "10 minutes, so no rain will show: give a shorter --after, or set a longer delay in System "
                      "Settings \u203a Screen Locking \u203a Lock screen automatically (or kwriteconfig5 --file "
                      "kscreenlockerrc --group Daemon --key Timeout MINUTES).");
}

// On KDE Plasma, whose locker locks after 5 minutes unless the user set
// otherwise, the saver's default delay comes before the lock, as on GNOME;
// a delay of the user's stands, with a line when the lock comes first. The
// delay is seen as KWin gets it, in the companion's idle notification
// request; a change of the user's file is followed with a new one.
void TestIdleWaylandEndToEnd::delayBeforeKdeLocks()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, system);
    QFETCH(QStringList, arguments);
    QFETCH(qint64, watchMs);
    QFETCH(QByteArray, said);
    WaylandDesktop desktop(Desktop::KWin);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    QTemporaryDir configDirs;
    QVERIFY(configHome.isValid() && configDirs.isValid());
    const QString userFile = configHome.filePath(QStringLiteral("kscreenlockerrc"));
    if (!user.isEmpty())
        QVERIFY(writeFileBytes(userFile, user));
    if (!system.isEmpty())
        QVERIFY(writeFileBytes(configDirs.filePath(QStringLiteral("kscreenlockerrc")), system));
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDirs.path());
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(desktop.companion(), arguments);
    // The timeout of each idle notification asked of KWin, in order.
    auto asked = [&] {
        QList<qint64> timeouts;
        const QList<QByteArray> requests = WaylandTrace(companion.errorOutput())
                                               .requests("ext_idle_notifier_v1", "get_idle_notification");
        for (const QByteArray &request : requests)
            timeouts << request.split(',').value(1).trimmed().toLongLong();
        return timeouts;
    };
    QVERIFY2(waitUntil([&] { return !asked().isEmpty(); }, 20000), companion.errorOutput().right(2000).constData());
    QCOMPARE(asked(), QList<qint64>{watchMs});
    if (arguments.isEmpty() && !user.isEmpty()) {
        // System Settings saving the user's file, as KConfig saves: a new
        // file renamed over the old. 4 minutes, so 3.
        QSaveFile save(userFile);
        QVERIFY(save.open(QIODevice::WriteOnly));
        save.write("[Daemon]\nAutolock=true\nTimeout=4\n");
        QVERIFY(save.commit());
        QVERIFY2(waitUntil([&] { return asked().value(1) == 180000; }, 20000),
                 companion.errorOutput().right(2000).constData());
        QCOMPARE(asked(), (QList<qint64>{watchMs, 180000}));
    }
    QCOMPARE(endCompanion(companion), 0);
    QList<QByteArray> lines;
    if (!said.isEmpty())
        lines << said;
    QCOMPARE(companionLines(companion), lines);
}

// KDE's own screen locker, run by kwin_wayland as in a Plasma session,
// locks the screen (as Meta+L or its timeout would, here through its Lock
// call): the saver ends at once, with 0, and none starts while the screen
// is locked, though KWin tells the companion of idleness again. No stand-in:
// the locker owns org.freedesktop.ScreenSaver and its greeter runs.
void TestIdleWaylandEndToEnd::endsWhenKdeLocks()
{
    WaylandDesktop desktop(Desktop::KWin, true);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    QVERIFY(configHome.isValid());
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(desktop.companion(), {QStringLiteral("--after"), after});
    QVERIFY2(desktop.waitForSavers(1), companion.errorOutput().right(2000).constData());

    int exitCode = -1;
    QProcessEnvironment bus = QProcessEnvironment::systemEnvironment();
    bus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
    const QByteArray reply = runTool(bus, QStringLiteral("dbus-send"),
                                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                      QStringLiteral("--dest=org.freedesktop.ScreenSaver"),
                                      QStringLiteral("/ScreenSaver"),
                                      QStringLiteral("org.freedesktop.ScreenSaver.Lock")},
                                     &exitCode, 20000);
    QVERIFY2(exitCode == 0, reply.constData());
    QVERIFY2(desktop.waitForSavers(0, 10000), "the saver runs over KDE's locked screen");
    QVERIFY2(childNamed(desktop.compositorPid(), "kscreenlocker_g"), "no greeter runs");
    QCOMPARE(companionLines(companion), QList<QByteArray>());

    // Input, then idle again, which KWin tells: the screen is still locked.
    const int idled = idledEvents(companion);
    QVERIFY(desktop.pressKey());
    QVERIFY2(waitUntil([&] { return idledEvents(companion) > idled; }, 20000), "KWin told of no idle while locked");
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started over KDE's locked screen");
    QVERIFY(childNamed(desktop.compositorPid(), "kscreenlocker_g"));
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
    QCOMPARE(companionLines(companion), QList<QByteArray>());
}

void TestIdleWaylandEndToEnd::noIdleProtocol_data()
{
    QTest::addColumn<bool>("compositor");
    // --enable in a Plasma session on such a compositor, rather than the
    // companion itself.
    QTest::addColumn<bool>("enable");
    QTest::newRow("Weston, neither protocol") << true << false;
    QTest::newRow("WAYLAND_DISPLAY naming no compositor") << false << false;
    QTest::newRow("--enable on Weston: nothing written") << true << true;
}

// Where nothing tells the companion of idleness it says so in one line and
// ends with 1 at once, starting no saver.
void TestIdleWaylandEndToEnd::noIdleProtocol()
{
    QFETCH(bool, compositor);
    QFETCH(bool, enable);
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    SessionBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    WaylandCompositor weston(WaylandCompositor::Kind::Weston);
    QProcessEnvironment env;
    if (compositor) {
        QVERIFY2(weston.start(), qPrintable(weston.error()));
        env = weston.environment();
    } else {
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QDir::temp().filePath(QStringLiteral("velloran-no-such-socket")));
        env.remove(QStringLiteral("DISPLAY"));
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QTemporaryDir configHome;
    QVERIFY(configHome.isValid());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(program, enable ? QStringList{QStringLiteral("--enable")}
                                    : QStringList{QStringLiteral("--after"), after});
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 1);
    const QByteArray said = companion.errorOutput();
    QVERIFY2(said.count('\n') == 1 && said.endsWith('\n'), said);
    // What it lacks, then what works on a Wayland compositor without the
    // protocols: no idle daemon can know there either.
    const QByteArray lacks = compositor ? QByteArray("Wayland: the Wayland compositor tells no client about idleness "
                                                     "(neither ext_idle_notifier_v1 nor org_kde_kwin_idle")
                                        : QByteArray("Wayland: no Wayland compositor at WAYLAND_DISPLAY=");
    QVERIFY2(said.startsWith("velloran-idle: nothing here tells idleness (no idle monitor of GNOME or Cinnamon on "
                             "the session bus; " + lacks),
             said);
    QVERIFY2(said.endsWith("): start Velloran --root by hand or from a keyboard shortcut of the compositor (see man "
                           "velloran-idle).\n"),
             said);
    QCOMPARE(companion.readAllStandardOutput(), QByteArray());
    QCOMPARE(QDir(configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(runningSavers(install.program()).size(), 0);
}

QTEST_GUILESS_MAIN(TestIdleWaylandEndToEnd)
#include "tst_idlewayland_e2e.moc"
