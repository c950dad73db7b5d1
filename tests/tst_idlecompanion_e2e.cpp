#include "childprocess.h"
#include "command.h"
#include "companionexit.h"
#include "companiononbus.h"
#include "desktopcompositor.h"
#include "filebytes.h"
#include "foreignwindow.h"
#include "preload.h"
#include "runningsavers.h"
#include "savertally.h"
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
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <utility>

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

// The idle watches asked of the compositor on a private bus, as the bus
// carries them (dbus-monitor): the delays of AddIdleWatch, in order, and the
// RemoveIdleWatch calls.
class IdleWatchLog
{
public:
    IdleWatchLog() = default;
    ~IdleWatchLog() { stopServer(monitor); }
    IdleWatchLog(const IdleWatchLog &) = delete;
    IdleWatchLog &operator=(const IdleWatchLog &) = delete;

    // Until the monitor is on the bus and sees every call from then on.
    bool start(const QString &busAddress)
    {
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--address"), busAddress, QStringLiteral("--monitor"),
                       QStringLiteral("type='method_call',member='AddIdleWatch'"),
                       QStringLiteral("type='method_call',member='RemoveIdleWatch'")});
        return monitor.waitForStarted(5000) && waitUntil([&] {
                   read();
                   return text.contains("member=NameLost");
               });
    }

    QList<qint64> added()
    {
        read();
        QList<qint64> delays;
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines.at(i).endsWith("member=AddIdleWatch") && lines.at(i + 1).trimmed().startsWith("uint64 "))
                delays << lines.at(i + 1).trimmed().mid(7).toLongLong();
        return delays;
    }
    int removed()
    {
        read();
        return text.count("member=RemoveIdleWatch");
    }
    // Until count watches have been added.
    bool waitForAdded(int count)
    {
        return waitUntil([&] { return added().size() >= count; }, 20000);
    }

private:
    void read() { text += monitor.readAllStandardOutput(); }

    QProcess monitor;
    QByteArray text;
};

// The processes whose parent is pid, zombies included.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 child = entry.toLongLong(&isPid);
        if (isPid && parentOf(child) == pid)
            children << child;
    }
    return children;
}

// Holds a process stopped (SIGSTOP) until resumed or gone out of scope.
class Held
{
public:
    explicit Held(qint64 pid)
        : pid(pid)
    {
        held = ::kill(pid_t(pid), SIGSTOP) == 0;
    }
    ~Held() { resume(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    bool isHeld() const { return held; }
    void resume()
    {
        if (held)
            ::kill(pid_t(pid), SIGCONT);
        held = false;
    }

private:
    qint64 pid;
    bool held = false;
};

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
        // A saver left behind by a failed test goes before its desktop.
        tally.killAll();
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
        QProcessEnvironment env = companionEnvironment(configHome);
        // --enable and --disable handle the entry where the session names a
        // desktop that runs XDG autostart. Only for them: named, Qt would
        // load the desktop's theme in the saver too.
        if (arguments.contains(QStringLiteral("--enable")) || arguments.contains(QStringLiteral("--disable")))
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), kind == DesktopCompositor::Kind::Muffin
                                                                  ? QStringLiteral("X-Cinnamon")
                                                                  : QStringLiteral("GNOME"));
        companion.setProcessEnvironment(env);
        companion.start(companionProgram, arguments);
    }
    QProcessEnvironment companionEnvironment(const QString &configHome = QString()) const
    {
        QProcessEnvironment env = desktop.environment();
        settingsIn(env, configHome);
        if (withoutSchemas) {
            env.insert(QStringLiteral("XDG_DATA_DIRS"), noSchemas.path());
            env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The saver's Wayland log lands in the companion's stderr, which it
        // shares.
        if (kind == DesktopCompositor::Kind::Mutter)
            env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
        return env;
    }

    // Until the compositor's idle monitor counts ms of idleness: its watches
    // of less have fired, and their WatchFired is on the bus.
    bool waitForIdleTime(qint64 ms)
    {
        const bool gnome = kind == DesktopCompositor::Kind::Mutter;
        const QString service =
            gnome ? QStringLiteral("org.gnome.Mutter.IdleMonitor") : QStringLiteral("org.cinnamon.Muffin.IdleMonitor");
        const QString path = gnome ? QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core")
                                   : QStringLiteral("/org/cinnamon/Muffin/IdleMonitor/Core");
        return waitUntil(
            [&] {
                const QDBusReply<quint64> idle = observer->call(
                    QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetIdletime")));
                return idle.isValid() && qint64(idle.value()) >= ms;
            },
            int(ms) + 30000);
    }

    // The desktop's own idle delay, in seconds, set as its settings panel
    // does, in the settings the companions of this desktop read.
    bool setDesktopDelay(uint seconds, const QString &configHome = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        settingsIn(env, configHome);
        const CommandResult set = runCommand(QStringLiteral("gsettings"),
                                             {QStringLiteral("set"), desktopSchema(), QStringLiteral("idle-delay"),
                                              QString::number(seconds)},
                                             20000, env);
        why = QString::fromLocal8Bit(set.output);
        return set.exitCode == 0;
    }
    QString desktopSchema() const
    {
        return kind == DesktopCompositor::Kind::Mutter ? QStringLiteral("org.gnome.desktop.session")
                                                       : QStringLiteral("org.cinnamon.desktop.session");
    }
    // Companions started from now on find no settings schema installed.
    void hideSchemas() { withoutSchemas = true; }

    // Until the companion holds its name on the bus and serves its object,
    // which it does once it watches for idleness.
    bool companionUp() const
    {
        return waitUntil([&] { return companionServes(desktop.busAddress()); });
    }
    bool companionRuns() const
    {
        return observer->interface()->isServiceRegistered(QStringLiteral("org.velloran.Idle")).value();
    }
    QString companion() const { return companionProgram; }

    // Savers running now; the most seen at once is kept.
    int savers() { return tally.count(); }
    int mostSavers() const { return tally.most(); }
    bool waitForSavers(int count, int timeoutMs = 60000) { return tally.waitFor(count, timeoutMs); }
    // No saver at all during timeoutMs.
    bool noSaverFor(int timeoutMs) { return tally.noneFor(timeoutMs); }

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
    // The desktop's settings, private to the test: GSettings' keyfile
    // backend in the user's configuration folder, which a companion reads
    // and follows as it changes, with no dconf service to run on the
    // private bus, and nothing of the user's dconf database read.
    void settingsIn(QProcessEnvironment &env, const QString &configHome) const
    {
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.isEmpty() ? settingsHome.path() : configHome);
    }

    DesktopCompositor::Kind kind;
    DesktopCompositor desktop;
    VelloranInstall install;
    SaverTally tally{install.program()};
    QTemporaryDir settingsHome;
    QTemporaryDir noSchemas;
    bool withoutSchemas = false;
    QString companionProgram;
    std::unique_ptr<QDBusConnection> observer;
    QString why;
};

// What the companion says when the desktop blanks before the user's delay.
QByteArray blanksFirst(DesktopCompositor::Kind kind, const char *desktopDelay, const char *userDelay)
{
    const bool gnome = kind == DesktopCompositor::Kind::Mutter;
    return QByteArray("velloran-idle: ") + (gnome ? "GNOME" : "Cinnamon") + " blanks the screen after "
        + desktopDelay + " idle, before Velloran's delay of " + userDelay
        + ", so no rain will show: give a shorter --after, or set a longer delay in "
        + (gnome ? "GNOME Settings \u203a Power \u203a Screen Blank"
                 : "System Settings \u203a Screensaver \u203a Delay before starting the screensaver")
        + " (or gsettings set " + (gnome ? "org.gnome.desktop.session" : "org.cinnamon.desktop.session")
        + " idle-delay SECONDS).";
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
    void delayBeforeDesktop_data();
    void delayBeforeDesktop();
    void startsBeforeDesktopBlanks_data();
    void startsBeforeDesktopBlanks();
    void followsDesktopSetting();
    void afterStandsAsDesktopChanges();
    void enableSaysDesktopBlanksFirst();
    void inhibitorHoldsIdleBack_data();
    void inhibitorHoldsIdleBack();
    void shieldEndsSaver_data();
    void shieldEndsSaver();
    void shieldEndsStartingSaver_data();
    void shieldEndsStartingSaver();
    void focusTakenByAnotherWindow_data();
    void focusTakenByAnotherWindow();
    void focusBetweenOwnWindows();
    void killedSaverStartsAgain();
    void saverEndsWithKilledCompanion_data();
    void saverEndsWithKilledCompanion();
    void followsMonitorAway();
    void secondCompanionExits();
    void enableAndDisable();
    void autostartFolder_data();
    void autostartFolder();
    void enableWithoutDisplay_data();
    void enableWithoutDisplay();
    void signalsEndBoth_data();
    void signalsEndBoth();
    void unwatchedSignalsNameProgram_data();
    void unwatchedSignalsNameProgram();
    void noIdleMonitor_data();
    void noIdleMonitor();
    void helpAndVersion_data();
    void helpAndVersion();
    void badCommandLine_data();
    void badCommandLine();

private:
    void kinds();
    void shields();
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

void TestIdleCompanionEndToEnd::delayBeforeDesktop_data()
{
    QTest::addColumn<DesktopCompositor::Kind>("kind");
    // The desktop's idle delay in seconds; -1: its schema's default, as on a
    // stock desktop; -2: no settings schema installed at all.
    QTest::addColumn<int>("desktopDelay");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("watchMs");
    QTest::addColumn<QByteArray>("said");
    const auto gnome = DesktopCompositor::Kind::Mutter;
    const auto cinnamon = DesktopCompositor::Kind::Muffin;
    const QStringList none;
    auto after = [](const char *delay) { return QStringList{QStringLiteral("--after"), QString::fromLatin1(delay)}; };
    QTest::newRow("GNOME's default, 5 min: a minute before") << gnome << -1 << none << qint64(240000) << QByteArray();
    QTest::newRow("GNOME 11 min: 10 min") << gnome << 660 << none << qint64(600000) << QByteArray();
    QTest::newRow("GNOME 10 min: 9 min") << gnome << 600 << none << qint64(540000) << QByteArray();
    QTest::newRow("GNOME 2 min: half") << gnome << 120 << none << qint64(60000) << QByteArray();
    QTest::newRow("GNOME 90 s: half") << gnome << 90 << none << qint64(45000) << QByteArray();
    QTest::newRow("GNOME never blanks: 10 min") << gnome << 0 << none << qint64(600000) << QByteArray();
    QTest::newRow("no schema installed: 10 min") << gnome << -2 << none << qint64(600000) << QByteArray();
    QTest::newRow("Cinnamon's default, 15 min: 10 min") << cinnamon << -1 << none << qint64(600000) << QByteArray();
    QTest::newRow("Cinnamon 3 min: a minute before") << cinnamon << 180 << none << qint64(120000) << QByteArray();
    QTest::newRow("--after 4m, GNOME's 5 min") << gnome << -1 << after("4m") << qint64(240000) << QByteArray();
    QTest::newRow("--after 10m, GNOME's 5 min") << gnome << -1 << after("10m") << qint64(600000)
                                                << blanksFirst(gnome, "5 minutes", "10 minutes");
    QTest::newRow("--after 5m, GNOME's 5 min") << gnome << -1 << after("5m") << qint64(300000)
                                               << blanksFirst(gnome, "5 minutes", "5 minutes");
    QTest::newRow("--after 90s, GNOME 1 min") << gnome << 60 << after("90s") << qint64(90000)
                                              << blanksFirst(gnome, "1 minute", "90 seconds");
    QTest::newRow("--after 20m, GNOME never blanks") << gnome << 0 << after("20m") << qint64(1200000) << QByteArray();
    QTest::newRow("--after 20m, Cinnamon's 15 min") << cinnamon << -1 << after("20m") << qint64(1200000)
                                                    << blanksFirst(cinnamon, "15 minutes", "20 minutes");
}

// Without --after, the saver's delay comes before the desktop's own blank
// delay (its idle-delay setting): 10 minutes, or a minute less than the
// desktop's, or half of it for two minutes or less. A delay of the user's
// stands, and when the desktop blanks first the companion says so, once.
// The delay is seen as the compositor gets it, in the idle watch asked of
// it on the bus.
void TestIdleCompanionEndToEnd::delayBeforeDesktop()
{
    QFETCH(DesktopCompositor::Kind, kind);
    QFETCH(int, desktopDelay);
    QFETCH(QStringList, arguments);
    QFETCH(qint64, watchMs);
    QFETCH(QByteArray, said);
    IdleDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    if (desktopDelay >= 0)
        QVERIFY2(desktop.setDesktopDelay(uint(desktopDelay)), qPrintable(desktop.error()));
    if (desktopDelay == -2)
        desktop.hideSchemas();
    IdleWatchLog watches;
    QVERIFY(watches.start(desktop.busAddress()));
    VelloranProcess companion;
    desktop.startCompanion(companion, arguments);
    QVERIFY(desktop.companionUp());
    QVERIFY2(watches.waitForAdded(1), companion.errorOutput().constData());
    QCOMPARE(watches.added(), QList<qint64>{watchMs});

    QCOMPARE(endCompanion(companion), 0);
    QList<QByteArray> lines;
    if (!said.isEmpty())
        lines << said;
    QCOMPARE(companionLines(companion), lines);
}

void TestIdleCompanionEndToEnd::startsBeforeDesktopBlanks_data()
{
    kinds();
}

// A desktop that blanks after 4 seconds: with no delay given, rain comes
// after 2, before the desktop's shield.
void TestIdleCompanionEndToEnd::startsBeforeDesktopBlanks()
{
    QFETCH(DesktopCompositor::Kind, kind);
    IdleDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QVERIFY2(desktop.setDesktopDelay(4), qPrintable(desktop.error()));
    IdleWatchLog watches;
    QVERIFY(watches.start(desktop.busAddress()));
    QElapsedTimer sinceInput;
    QVERIFY2(desktop.pressKey(sinceInput), qPrintable(desktop.compositor().error()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(sinceInput.elapsed() >= 2000);
    QVERIFY(desktop.showsSaver(companion, 0));
    QCOMPARE(watches.added(), QList<qint64>{2000});
    QCOMPARE(endCompanion(companion), 0);
    QCOMPARE(companionLines(companion), QList<QByteArray>());
}

// The user changes the desktop's blank delay while the companion runs: it
// replaces its watch with one before the new delay, and the new watch
// starts the saver.
void TestIdleCompanionEndToEnd::followsDesktopSetting()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    IdleWatchLog watches;
    QVERIFY(watches.start(desktop.busAddress()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {});
    QVERIFY(desktop.companionUp());
    QVERIFY(watches.waitForAdded(1));

    QList<qint64> expected{240000};
    for (const auto &[seconds, watchMs] : {std::pair<uint, qint64>{120, 60000}, {0, 600000}, {4, 2000}}) {
        QVERIFY2(desktop.setDesktopDelay(seconds), qPrintable(desktop.error()));
        expected << watchMs;
        QVERIFY2(watches.waitForAdded(expected.size()), companion.errorOutput().constData());
        QCOMPARE(watches.added(), expected);
        // The watch it replaces goes.
        QVERIFY(waitUntil([&] { return watches.removed() == expected.size() - 1; }));
    }
    QElapsedTimer sinceInput;
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(sinceInput.elapsed() >= 2000);
    // Up and running, so that it ends with 0 along with the companion.
    QVERIFY(desktop.showsSaver(companion, 0));
    QCOMPARE(endCompanion(companion), 0);
    QCOMPARE(companionLines(companion).join('\n'), QByteArray());
}

// A delay given stays as the desktop's setting changes; once the desktop
// blanks first the companion says so, and only once while that holds.
void TestIdleCompanionEndToEnd::afterStandsAsDesktopChanges()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    IdleWatchLog watches;
    QVERIFY(watches.start(desktop.busAddress()));
    VelloranProcess companion;
    desktop.startCompanion(companion, {QStringLiteral("--after"), QStringLiteral("4m")});
    QVERIFY(desktop.companionUp());
    QVERIFY(watches.waitForAdded(1));

    QVERIFY2(desktop.setDesktopDelay(180), qPrintable(desktop.error()));
    const QList<QByteArray> once{blanksFirst(DesktopCompositor::Kind::Mutter, "3 minutes", "4 minutes")};
    QVERIFY2(waitUntil([&] { return !companionLines(companion).isEmpty(); }), companion.errorOutput().constData());
    QCOMPARE(companionLines(companion), once);
    QVERIFY2(desktop.setDesktopDelay(120), qPrintable(desktop.error()));
    QVERIFY(!waitUntil([&] { return companionLines(companion).size() > 1; }, 3000));
    QCOMPARE(watches.added(), QList<qint64>{240000});
    QCOMPARE(watches.removed(), 0);
    QCOMPARE(endCompanion(companion), 0);
    QCOMPARE(companionLines(companion), once);
}

// --enable with a delay the desktop blanks before says so where the user
// types it (the companion it starts has no terminal), and still turns on
// with that delay.
void TestIdleCompanionEndToEnd::enableSaysDesktopBlanksFirst()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    IdleWatchLog watches;
    QVERIFY(watches.start(desktop.busAddress()));
    VelloranProcess enable;
    desktop.startCompanion(enable, {QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("10m")},
                           configHome.path());
    QVERIFY(enable.waitForFinished(20000));
    QCOMPARE(enable.exitCode(), 0);
    QCOMPARE(enable.errorOutput(), blanksFirst(DesktopCompositor::Kind::Mutter, "5 minutes", "10 minutes") + '\n');
    QVERIFY(enable.readAllStandardOutput().startsWith("velloran-idle: on, from now and at every login"));
    QVERIFY(desktop.companionUp());
    QVERIFY(watches.waitForAdded(1));
    QCOMPARE(watches.added(), QList<qint64>{600000});

    VelloranProcess disable;
    desktop.startCompanion(disable, {QStringLiteral("--disable")}, configHome.path());
    QVERIFY(disable.waitForFinished(30000));
    QCOMPARE(disable.exitCode(), 0);
    QVERIFY(!desktop.companionRuns());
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

void TestIdleCompanionEndToEnd::shields()
{
    QTest::addColumn<DesktopCompositor::Kind>("kind");
    QTest::addColumn<QString>("shieldService");
    QTest::newRow("GNOME Shell's shield") << DesktopCompositor::Kind::Mutter << QStringLiteral("org.gnome.ScreenSaver");
    QTest::newRow("Cinnamon's shield") << DesktopCompositor::Kind::Muffin << QStringLiteral("org.cinnamon.ScreenSaver");
}

void TestIdleCompanionEndToEnd::shieldEndsSaver_data()
{
    shields();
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

void TestIdleCompanionEndToEnd::shieldEndsStartingSaver_data()
{
    shields();
}

// The shield comes up just as the idle starts a saver, while it is still
// starting: it ends all the same, and none runs while the shield is up.
// The companion is held stopped while the desktop becomes idle and then
// blanks, so that once let go it reads both at once: the idle, on which it
// starts the saver, then the shield, before the saver can have told it
// that it runs.
void TestIdleCompanionEndToEnd::shieldEndsStartingSaver()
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
    // Its idle watch is armed.
    QVERIFY(desktop.waitForSavers(1));
    QElapsedTimer sinceInput;
    QVERIFY2(desktop.endWithKey(sinceInput), qPrintable(desktop.compositor().error()));
    // Reaped: else the next idle would find it still running.
    const qint64 pid = companion.processId();
    QVERIFY(waitUntil([&] { return childrenOf(pid).isEmpty(); }));

    Held held(pid);
    QVERIFY(held.isHeld());
    // Past the companion's delay, and then some: its WatchFired came first.
    QVERIFY(desktop.waitForIdleTime(delayMs + 500));
    shield.setActive(true);
    held.resume();

    // The companion's turn: it starts the saver and ends it.
    QTest::qWait(int(delayMs));
    QVERIFY2(desktop.waitForSavers(0, 10000), "the saver that was starting runs over the shield");
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started over the shield");
    QCOMPARE(companionLines(companion), QList<QByteArray>());
    QCOMPARE(desktop.mostSavers(), 1);

    // Once the shield is down, the next idle brings it again.
    shield.setActive(false);
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY(desktop.waitForSavers(1));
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
        for (const quint32 window : std::as_const(windows))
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

void TestIdleCompanionEndToEnd::saverEndsWithKilledCompanion_data()
{
    kinds();
}

// The companion dies without a chance to end its saver (a crash, the OOM
// killer, kill -9): the saver ends all the same, rather than run on owned by
// nobody, and a companion started again keeps to one saver.
void TestIdleCompanionEndToEnd::saverEndsWithKilledCompanion()
{
    QFETCH(DesktopCompositor::Kind, kind);
    IdleDesktop desktop(kind);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    // Without a Wayland log: a saver writing one would die of SIGPIPE once
    // the companion's stderr, which it shares, is closed here. A session's
    // journal stays open.
    QProcessEnvironment env = desktop.companionEnvironment();
    env.remove(QStringLiteral("WAYLAND_DEBUG"));
    companion.setProcessEnvironment(env);
    companion.start(desktop.companion(), {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));

    QCOMPARE(::kill(pid_t(companion.processId()), SIGKILL), 0);
    QVERIFY(companion.waitForFinished(20000));
    QVERIFY2(desktop.waitForSavers(0, 20000), "the saver outlived its companion");

    VelloranProcess again;
    desktop.startCompanion(again, {QStringLiteral("--after"), after});
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(!waitUntil([&] { return desktop.savers() > 1; }, severalDelays / 2));
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(again), 0);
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
// starts the companion now, in place of one running with another delay;
// --disable removes the entry and ends the companion, and its saver with
// it. --enable takes a minute at least: a companion in the foreground, for
// a try, runs the saver at once.
void TestIdleCompanionEndToEnd::enableAndDisable()
{
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    const QString entry = configHome.filePath(QStringLiteral("autostart/velloran-idle.desktop"));
    VelloranProcess trying;
    desktop.startCompanion(trying, {QStringLiteral("--after"), after}, configHome.path());
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));

    VelloranProcess enable;
    desktop.startCompanion(enable, {QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("1m")},
                           configHome.path());
    QVERIFY(enable.waitForFinished(20000));
    QCOMPARE(enable.exitCode(), 0);
    QCOMPARE(enable.errorOutput(), QByteArray());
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
                 + " --after 1m\n"
                   "NoDisplay=true\n"
                   "X-GNOME-Autostart-enabled=true\n");
    int valid = -1;
    const QByteArray validation = runTool(QProcessEnvironment::systemEnvironment(),
                                          QStringLiteral("desktop-file-validate"), {entry}, &valid, 15000);
    QVERIFY2(valid == 0 && validation.isEmpty(), validation.constData());
    // The one tried in the foreground made way, its saver with it.
    QVERIFY(trying.waitForFinished(20000));
    QCOMPARE(trying.exitCode(), 0);
    QVERIFY(desktop.waitForSavers(0));
    QVERIFY(desktop.companionUp());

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

void TestIdleCompanionEndToEnd::autostartFolder_data()
{
    // The two variables (null: unset; HOME stands for a home folder of the
    // test's own), and where the entry goes below that home (empty: the
    // user has no configuration folder, and both commands refuse).
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("entry");
    const QByteArray unset;
    QTest::newRow("XDG_CONFIG_HOME relative") << QByteArray("config") << QByteArray("HOME")
                                              << ".config/autostart/velloran-idle.desktop";
    QTest::newRow("HOME and XDG_CONFIG_HOME unset") << unset << unset << "";
    QTest::newRow("XDG_CONFIG_HOME relative, HOME unset") << QByteArray("config") << unset << "";
    QTest::newRow("HOME relative") << unset << QByteArray("home") << "";
}

// The entry goes where Velloran's settings go, under the same rule: a
// relative XDG_CONFIG_HOME is ignored, and without an absolute HOME there is
// no folder for it, which --enable and --disable say in one line, writing
// nothing: not into the folder they were started from, not under /.config.
void TestIdleCompanionEndToEnd::autostartFolder()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, entry);
    QTemporaryDir homeFolder;
    QTemporaryDir workFolder;
    QVERIFY(homeFolder.isValid() && workFolder.isValid());
    // Where Qt's own rule would put it without HOME, as root; removed with
    // the folders made for it.
    const QString rootEntry = QStringLiteral("/.config/autostart/velloran-idle.desktop");
    const bool rootEntryWas = QFileInfo::exists(rootEntry);
    const bool rootConfigWas = QFileInfo::exists(QStringLiteral("/.config"));
    const auto removeStray = qScopeGuard([&] {
        if (!rootConfigWas)
            QDir(QStringLiteral("/.config")).removeRecursively();
        else if (!rootEntryWas)
            QFile::remove(rootEntry);
    });
    // As in a session, so that --enable goes as far as the entry: a display
    // (an X server with its idle time), and no bus, so that it never ends
    // a companion of the machine's own.
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("HOME"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    if (!configHome.isNull())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(configHome));
    if (!home.isNull())
        env.insert(QStringLiteral("HOME"), home == "HOME" ? homeFolder.path() : QString::fromLocal8Bit(home));
    const QString entryFile = entry.isEmpty() ? QString() : homeFolder.filePath(entry);

    for (const QString &command : {QStringLiteral("--enable"), QStringLiteral("--disable")}) {
        VelloranProcess companion;
        companion.setProcessEnvironment(env);
        companion.setWorkingDirectory(workFolder.path());
        companion.start(QStringLiteral(VELLORAN_IDLE_EXECUTABLE), {command});
        QVERIFY(companion.waitForFinished(20000));
        QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
        if (entryFile.isEmpty()) {
            QCOMPARE(companion.exitCode(), 1);
            QCOMPARE(companion.errorOutput(), QByteArray("velloran-idle: no folder for the autostart entry: neither "
                                                         "XDG_CONFIG_HOME nor HOME is an absolute path\n"));
            QCOMPARE(companion.readAllStandardOutput(), QByteArray());
        } else {
            QCOMPARE(companion.exitCode(), 0);
            QCOMPARE(companion.errorOutput(), QByteArray());
            QCOMPARE(QFileInfo::exists(entryFile), command == QLatin1String("--enable"));
        }
        QCOMPARE(QDir(workFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QCOMPARE(QFileInfo::exists(rootEntry), rootEntryWas);
    }
}

void TestIdleCompanionEndToEnd::enableWithoutDisplay_data()
{
    // WAYLAND_DISPLAY and DISPLAY (null: unset), and the one line.
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("x11");
    QTest::addColumn<QByteArray>("said");
    const QByteArray unset = "velloran-idle: no display here (neither WAYLAND_DISPLAY nor DISPLAY is set); run "
                             "--enable in your desktop session.\n";
    QTest::newRow("neither set") << QString() << QString() << unset;
    QTest::newRow("both empty") << QStringLiteral("") << QStringLiteral("") << unset;
    // A terminal multiplexer's or an old ssh login's: the server is gone.
    QTest::newRow("DISPLAY of a server gone")
        << QString() << QStringLiteral(":999")
        << QByteArray("velloran-idle: no display answers here (no X server on :999); run --enable in your desktop "
                      "session.\n");
    QTest::newRow("both, of a session gone")
        << QStringLiteral("velloran-test-gone") << QStringLiteral(":999")
        << QByteArray("velloran-idle: no display answers here (no Wayland compositor at "
                      "WAYLAND_DISPLAY=velloran-test-gone, no X server on :999); run --enable in your desktop "
                      "session.\n");
}

// --enable from a text console or over ssh, where the session bus may be
// reachable but no display is, or only a display that no longer answers:
// one line, 1, and nothing changed: no entry, and the companion of the
// session still runs, with its saver. The desktop's idle monitor answers
// on the session bus all the while, as it does over ssh, where the user's
// bus is the desktop's.
void TestIdleCompanionEndToEnd::enableWithoutDisplay()
{
    QFETCH(QString, wayland);
    QFETCH(QString, x11);
    QFETCH(QByteArray, said);
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QTemporaryDir configHome;
    VelloranProcess running;
    desktop.startCompanion(running, {QStringLiteral("--after"), after}, configHome.path());
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));

    QProcessEnvironment env = desktop.companionEnvironment(configHome.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    if (!wayland.isNull())
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    if (!x11.isNull())
        env.insert(QStringLiteral("DISPLAY"), x11);
    VelloranProcess enable;
    enable.setProcessEnvironment(env);
    enable.start(desktop.companion(), {QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("5m")});
    QVERIFY(enable.waitForFinished(20000));
    QCOMPARE(enable.exitStatus(), QProcess::NormalExit);
    QCOMPARE(enable.exitCode(), 1);
    QCOMPARE(enable.errorOutput(), said);
    QCOMPARE(enable.readAllStandardOutput(), QByteArray());
    // The running companion keeps its desktop settings there (glib-2.0/);
    // no autostart entry came beside them.
    QVERIFY(!QFileInfo::exists(configHome.filePath(QStringLiteral("autostart"))));

    QVERIFY(!waitUntil([&] { return running.state() != QProcess::Running || !desktop.companionRuns(); }, 2000));
    QCOMPARE(desktop.savers(), 1);
    QCOMPARE(endCompanion(running), 0);
    QVERIFY(desktop.waitForSavers(0));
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

void TestIdleCompanionEndToEnd::unwatchedSignalsNameProgram_data()
{
    QTest::addColumn<bool>("companion");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("line");
    const QByteArray cannot = ": cannot watch for SIGTERM, SIGINT and SIGHUP (socketpair: Too many open files); they "
                              "end it at once";
    // No saver from the companion meanwhile.
    QTest::newRow("velloran-idle") << true << QStringList{QStringLiteral("--after"), QStringLiteral("10m")}
                                   << QByteArray("velloran-idle") + cannot + ".";
    QTest::newRow("Velloran, saver mode") << false << QStringList{QStringLiteral("--root")}
                                          << QByteArray("Velloran") + cannot + ".";
    QTest::newRow("Velloran, settings dialog") << false << QStringList{QStringLiteral("/c")}
                                               << QByteArray("Velloran") + cannot + ", without storing the settings.";
}

// With no socket left to watch for signals through, each program says so in
// its own name, and only the settings dialog has settings to lose.
void TestIdleCompanionEndToEnd::unwatchedSignalsNameProgram()
{
    QFETCH(bool, companion);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);
    IdleDesktop desktop(DesktopCompositor::Kind::Mutter);
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    QProcessEnvironment env = desktop.companionEnvironment();
    preload(env, QStringLiteral(NO_SOCKETPAIR));
    if (!companion)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    VelloranProcess program;
    program.setProcessEnvironment(env);
    program.start(companion ? desktop.companion() : desktop.saverProgram(), arguments);
    QVERIFY2(waitUntil([&] { return program.errorOutput().split('\n').contains(line); }, 30000),
             program.errorOutput().right(2000).constData());
    QCOMPARE(program.errorOutput().count(" cannot watch for SIGTERM"), 1);
    // Then SIGTERM ends it at once, as said.
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
}

void TestIdleCompanionEndToEnd::noIdleMonitor_data()
{
    QTest::addColumn<QString>("session");
    // How the line starts and ends.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("ending");
    // What the compositor lacks, then what works there: no idle daemon can
    // know of idleness either.
    const QByteArray noMonitor = "velloran-idle: nothing here tells idleness (no idle monitor of GNOME or Cinnamon on "
                                 "the session bus; Wayland: the Wayland compositor tells no client about idleness "
                                 "(neither ext_idle_notifier_v1 nor org_kde_kwin_idle";
    // A plain X11 session has the X server's idle time (tst_idlex11_e2e).
    QTest::newRow("Weston") << QStringLiteral("weston") << noMonitor
                            << QByteArray(")): start Velloran --root by hand or from a keyboard shortcut of the "
                                          "compositor (see man velloran-idle).\n");
    QTest::newRow("no session bus") << QStringLiteral("nobus") << QByteArray("velloran-idle: no session bus (")
                                    << QByteArray("); it runs in a desktop session.\n");
}

// Where no GNOME or Cinnamon compositor offers its idle monitor, the
// companion names what works there, in one line, and ends with 1 at once.
void TestIdleCompanionEndToEnd::noIdleMonitor()
{
    QFETCH(QString, session);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, ending);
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
    QVERIFY2(said.startsWith(line) && said.count('\n') == 1 && said.endsWith(ending), said);
    QCOMPARE(companion.readAllStandardOutput(), QByteArray());
    QCOMPARE(runningSavers(install.program()).size(), 0);
}

void TestIdleCompanionEndToEnd::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QStringList usage{"Usage: velloran-idle [--after DELAY]", "--enable", "--disable", "10m, 90s", "kscreenlockerrc",
                             "keyboard shortcut"};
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
    // At every login, a minute at least; --after alone takes less.
    for (const char *delay : {"0.001", "1s", "59s", "0.9"})
        QTest::newRow(qPrintable(QStringLiteral("--enable --after %1").arg(QLatin1String(delay))))
            << QStringList{QStringLiteral("--enable"), QStringLiteral("--after"), QString::fromLatin1(delay)}
            << QByteArray("velloran-idle: \"") + delay
                + "\" is too short for --enable: give a minute or more (1, 10m, 90s); --after alone tries a shorter "
                  "one.\n";
    QTest::newRow("--after=1s --enable")
        << QStringList{QStringLiteral("--after=1s"), QStringLiteral("--enable")}
        << QByteArray("velloran-idle: \"1s\" is too short for --enable: give a minute or more (1, 10m, 90s); --after "
                      "alone tries a shorter one.\n");
}

// A bad delay or argument: one line on stderr and 2, before anything runs
// or is written.
void TestIdleCompanionEndToEnd::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);
    VelloranInstall install;
    const QString program = install.addIdleCompanion();
    QVERIFY(!program.isEmpty());
    QTemporaryDir configHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(program, arguments);
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 2);
    QCOMPARE(companion.errorOutput(), line);
    QCOMPARE(companion.readAllStandardOutput(), QByteArray());
    QCOMPARE(QDir(configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestIdleCompanionEndToEnd)
#include "tst_idlecompanion_e2e.moc"
