#include "childprocess.h"
#include "companionexit.h"
#include "companiononbus.h"
#include "litpixels.h"
#include "preload.h"
#include "runningsavers.h"
#include "savertally.h"
#include "sessionbus.h"
#include "untrustedauthority.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {
// The companion's delay: short, so that a test sees several idles.
const qint64 delayMs = 2000;
const QString after = QStringLiteral("2s");
const QSize screen(800, 600);

// A plain X11 session: Xvfb with no window manager and no desktop, a private
// session bus that nobody else uses, and velloran-idle beside a private
// Velloran that rains red. The X server can be taken away mid-test.
class X11Session
{
public:
    X11Session()
        : x(std::make_unique<XServer>(XServer::Kind::Xvfb, screen))
    {
    }
    ~X11Session()
    {
        // A saver left behind by a failed test goes before its server.
        tally.killAll();
    }
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    bool start()
    {
        companionProgram = install.addIdleCompanion();
        if (!install.isValid() || companionProgram.isEmpty()) {
            why = QStringLiteral("no private install");
            return false;
        }
        install.writeIni("[General]\ncolor=#ff0000\n");
        if (!x->start()) {
            why = x->error();
            return false;
        }
        if (!bus.start()) {
            why = bus.error();
            return false;
        }
        return true;
    }
    QString error() const { return why; }

    QProcessEnvironment companionEnvironment() const
    {
        QProcessEnvironment env = x->environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // The companion picks the saver's platform; nothing of the user's
        // desktop settings is read.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome.path());
        return env;
    }
    // A shim, when named, is preloaded into the companion.
    void startCompanion(VelloranProcess &companion, const QString &delay, const QString &shim = QString()) const
    {
        QProcessEnvironment env = companionEnvironment();
        if (!shim.isEmpty())
            preload(env, shim);
        companion.setProcessEnvironment(env);
        companion.start(companionProgram, {QStringLiteral("--after"), delay});
    }
    // Until the companion holds its name on the bus and serves its object
    // there, which it does once it watches the server; false if it ends.
    bool companionUp(VelloranProcess &companion) const
    {
        return waitUntil(
            [&] { return companion.state() != QProcess::NotRunning && companionServes(bus.address()); }, 20000);
    }

    // Savers running now; the most seen at once is kept.
    int savers() { return tally.count(); }
    int mostSavers() const { return tally.most(); }
    bool waitForSavers(int count, int timeoutMs = 30000) { return tally.waitFor(count, timeoutMs); }
    // No saver at all during timeoutMs, while during() runs each round.
    bool noSaverFor(int timeoutMs, const std::function<void()> &during)
    {
        return tally.noneFor(timeoutMs, during);
    }

    // Until Velloran covers the screen and rains red there.
    bool showsSaver()
    {
        const QList<quint32> windows = x->waitForWindows(QStringLiteral("Velloran"), 1);
        if (windows.size() != 1 || x->geometry(windows.first()) != QRect(QPoint(0, 0), screen))
            return false;
        return waitUntil([&] { return showsRain(x->screenshot(), QRect(QPoint(0, 0), screen), Qt::red); }, 15000);
    }

    // Input of the user's own: a key, or the pointer moved.
    bool pressKey(QElapsedTimer &sinceInput)
    {
        int exitCode = -1;
        sinceInput.start();
        x->tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")}, &exitCode);
        return exitCode == 0;
    }
    bool movePointer(QElapsedTimer &sinceInput)
    {
        int exitCode = -1;
        sinceInput.start();
        pointerAt = pointerAt == 100 ? 300 : 100;
        x->tool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(pointerAt), QString::number(pointerAt)}, &exitCode);
        return exitCode == 0;
    }
    // Presses a key until no saver runs; sinceInput restarts at each press.
    bool endWithKey(QElapsedTimer &sinceInput)
    {
        return waitUntil(
            [&] {
                pressKey(sinceInput);
                return waitUntil([&] { return savers() == 0; }, 500);
            },
            20000);
    }

    QString companion() const { return companionProgram; }
    QString busAddress() const { return bus.address(); }
    // Where the user's autostart entry goes in this session.
    QString autostartEntry() const
    {
        return settingsHome.filePath(QStringLiteral("autostart/velloran-idle.desktop"));
    }
    XServer &server() { return *x; }
    void stopServer() { x.reset(); }

private:
    std::unique_ptr<XServer> x;
    SessionBus bus;
    VelloranInstall install;
    SaverTally tally{install.program()};
    QTemporaryDir settingsHome;
    QString companionProgram;
    int pointerAt = 100;
    QString why;
};

// When the X server goes away under the companion.
enum class When { Starting, Waiting, SaverUp };

} // namespace

Q_DECLARE_METATYPE(When)

class TestIdleX11EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void inputHoldsBackThenStarts();
    void playerHoldsBack();
    void inhibitorHoldsBack_data();
    void inhibitorHoldsBack();
    void withoutIdleTime_data();
    void withoutIdleTime();
    void serverGoesAway_data();
    void serverGoesAway();
    void enableStartsAtOnce();
    void xServerBlanksFirst_data();
    void xServerBlanksFirst();
    void suspendedSaverHoldsBack();
};

// Keys and pointer moves keep the saver back; once they stop, it comes full
// screen after the delay; a key ends it, and the next idle starts it again.
void TestIdleX11EndToEnd::inputHoldsBackThenStarts()
{
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    QElapsedTimer sinceInput;
    QVERIFY(session.pressKey(sinceInput));
    VelloranProcess companion;
    session.startCompanion(companion, after);
    QVERIFY(session.companionUp(companion));

    // Input every half delay, for over twice the delay.
    QElapsedTimer busy;
    busy.start();
    bool key = false;
    bool inputSent = true;
    QVERIFY2(session.noSaverFor(int(delayMs) * 5 / 2,
                                [&] {
                                    if (sinceInput.elapsed() < delayMs / 2)
                                        return;
                                    key = !key;
                                    inputSent &= key ? session.pressKey(sinceInput) : session.movePointer(sinceInput);
                                }),
             "a saver started while the user typed and moved the pointer");
    QVERIFY(inputSent);
    QVERIFY(busy.elapsed() > delayMs * 2);
    QVERIFY2(companion.state() == QProcess::Running, companion.errorOutput().constData());

    for (int round = 1; round <= 2; ++round) {
        QVERIFY2(session.waitForSavers(1), companion.errorOutput().right(2000).constData());
        const qint64 waited = sinceInput.elapsed();
        qInfo("round %d: the saver started %lld ms after the last input", round, waited);
        QVERIFY2(waited >= delayMs, qPrintable(QStringLiteral("after %1 ms").arg(waited)));
        QVERIFY(session.showsSaver());
        QVERIFY(session.endWithKey(sinceInput));
    }
    QCOMPARE(session.mostSavers(), 1);
    QCOMPARE(companionLines(companion), QList<QByteArray>());
    QCOMPARE(endCompanion(companion), 0);
}

// A real player keeps the saver back by itself: mpv resets the X server's
// idle time every 10 s while it plays (XResetScreenSaver), and the delay is
// longer than that. Once it has quit, the next idle starts a saver.
void TestIdleX11EndToEnd::playerHoldsBack()
{
    const qint64 longDelayMs = 12000;
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    QProcess player;
    player.setProcessEnvironment(session.server().environment());
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--vo=x11"),
                                         QStringLiteral("--ao=null"), QStringLiteral("--really-quiet"),
                                         QStringLiteral("av://lavfi:testsrc=size=320x240:rate=10")});
    auto quitPlayer = qScopeGuard([&] { stopServer(player); });
    QVERIFY2(player.waitForStarted(10000), qPrintable(player.errorString()));
    QVERIFY(!session.server().waitForWindows(QStringLiteral("mpv"), 1).isEmpty());
    QElapsedTimer sinceInput;
    QVERIFY(session.pressKey(sinceInput));
    VelloranProcess companion;
    session.startCompanion(companion, QStringLiteral("12s"));
    QVERIFY(session.companionUp(companion));

    // Two of its heartbeats past the delay.
    QVERIFY2(session.noSaverFor(int(longDelayMs) + 10000, [] {}), "a saver started while mpv played");
    QCOMPARE(player.state(), QProcess::Running);
    QVERIFY2(companion.state() == QProcess::Running, companion.errorOutput().constData());
    player.terminate();
    QVERIFY(player.waitForFinished(10000));
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    QVERIFY2(session.waitForSavers(1, int(longDelayMs) + 15000), companion.errorOutput().right(2000).constData());
    qInfo("the saver started %lld ms after mpv quit", sinceQuit.elapsed());
    QVERIFY(session.showsSaver());
    QCOMPARE(endCompanion(companion), 0);
    QVERIFY(session.waitForSavers(0));
}

void TestIdleX11EndToEnd::inhibitorHoldsBack_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("released with UnInhibit") << false;
    QTest::newRow("caller killed without releasing") << true;
}

// On a plain X11 session nobody else offers org.freedesktop.ScreenSaver: a
// browser's Inhibit reaches the companion's own, and no saver starts
// however long the user is idle. Once it is released, or its caller dies
// without releasing, the saver comes after one more delay of idleness, as
// the X server's idle time still says the user is away.
void TestIdleX11EndToEnd::inhibitorHoldsBack()
{
    QFETCH(bool, killed);
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    VelloranProcess companion;
    session.startCompanion(companion, after);
    QVERIFY(session.companionUp(companion));

    QProcess holder;
    holder.setProcessEnvironment(session.companionEnvironment());
    holder.start(QStringLiteral(INHIBIT_HOLDER), QStringList());
    QVERIFY(waitUntil([&] { return holder.canReadLine(); }));
    const QByteArray line = holder.readLine().trimmed();
    QVERIFY2(line.startsWith("cookie "), line.constData());
    const uint cookie = line.mid(7).toUInt();
    QVERIFY(cookie != 0);
    QVERIFY2(session.noSaverFor(int(delayMs) * 3, [] {}), "a saver started while a program inhibited it");
    QVERIFY2(companion.state() == QProcess::Running, companion.errorOutput().constData());

    QElapsedTimer sinceRelease;
    sinceRelease.start();
    if (killed) {
        QCOMPARE(::kill(pid_t(holder.processId()), SIGKILL), 0);
        QVERIFY(holder.waitForFinished(10000));
    } else {
        // Released by the program that inhibited, as the video ends: only
        // the caller that made an inhibitor releases it.
        holder.write("release\n");
        QVERIFY(waitUntil([&] { return holder.canReadLine(); }));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("released"));
    }
    QVERIFY2(session.waitForSavers(1), companion.errorOutput().right(2000).constData());
    QVERIFY(sinceRelease.elapsed() >= delayMs);
    QVERIFY(session.showsSaver());
    QElapsedTimer sinceInput;
    QVERIFY(session.endWithKey(sinceInput));
    QVERIFY(session.waitForSavers(1));
    QCOMPARE(session.mostSavers(), 1);
    if (!killed) {
        holder.kill();
        holder.waitForFinished(10000);
    }
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleX11EndToEnd::withoutIdleTime_data()
{
    QTest::addColumn<QString>("client");
    // How the one line ends: what X11 lacked, then what works there; none
    // when the companion runs.
    QTest::addColumn<QByteArray>("reason");
    // The same server and session, with its own cookie: the companion runs.
    QTest::newRow("trusted client: IDLETIME there") << QStringLiteral("trusted") << QByteArray();
    QTest::newRow("untrusted client (as ssh -X): no SYNC")
        << QStringLiteral("untrusted")
        << QByteArray("; X11: the X server has no SYNC extension): there xscreensaver or xss-lock with xsecurelock "
                      "start Velloran, or a keyboard shortcut running Velloran --root (see man velloran-idle).");
    // Xwayland's idle time would miss the input of Wayland windows; with no
    // compositor's protocol either, a shortcut is what works.
    QTest::newRow("a Wayland session's X server")
        << QStringLiteral("wayland")
        << QByteArray("; X11: a Wayland session, whose Xwayland sees only the input of X11 windows): start Velloran "
                      "--root by hand or from a keyboard shortcut of the compositor (see man velloran-idle).");
}

// An X server that shows the companion no SYNC extension (its SECURITY
// extension hides it from untrusted clients, as those of `ssh -X` are), or
// a Wayland session's, is no source: with nothing else there, the companion
// says so in one line, naming what X11 lacked, and exits 1 without starting
// a saver.
void TestIdleX11EndToEnd::withoutIdleTime()
{
    QFETCH(QString, client);
    QFETCH(QByteArray, reason);
    UntrustedAuthority authority;
    QVERIFY2(authority.start(), qPrintable(authority.error()));
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    QProcessEnvironment env = session.companionEnvironment();
    env.insert(QStringLiteral("DISPLAY"), authority.display());
    env.insert(QStringLiteral("XAUTHORITY"),
               client == QLatin1String("untrusted") ? authority.untrustedFile() : authority.trustedFile());
    // A compositor's socket name, with no compositor behind it: the X11
    // source is what must decline.
    if (client == QLatin1String("wayland"))
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("velloran-test-no-compositor"));
    VelloranProcess companion;
    companion.setProcessEnvironment(env);
    companion.start(session.companion(), {QStringLiteral("--after"), after});
    if (reason.isEmpty()) {
        // It follows that server's idle time: a saver comes after the delay.
        QVERIFY(session.companionUp(companion));
        QVERIFY2(session.waitForSavers(1), companion.errorOutput().right(2000).constData());
        QCOMPARE(endCompanion(companion), 0);
        return;
    }
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 1);
    const QList<QByteArray> lines = companion.errorOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("velloran-idle: nothing here tells idleness (") && lines.first().endsWith(reason),
             lines.first().constData());
    QCOMPARE(session.savers(), 0);
    QCOMPARE(session.mostSavers(), 0);
}

void TestIdleX11EndToEnd::serverGoesAway_data()
{
    QTest::addColumn<When>("when");
    QTest::newRow("while it asks the server") << When::Starting;
    QTest::newRow("while it waits") << When::Waiting;
    QTest::newRow("while its saver runs") << When::SaverUp;
}

// The X server going away ends the companion with a line saying so and a
// non-zero status, and no saver is left behind. While the companion starts,
// a shim breaks its connection in the midst of its questions: the server
// lacks nothing then, it went away.
void TestIdleX11EndToEnd::serverGoesAway()
{
    QFETCH(When, when);
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    const QString display = session.server().display();
    VelloranProcess companion;
    session.startCompanion(companion, when == When::SaverUp ? after : QStringLiteral("10m"),
                           when == When::Starting ? QStringLiteral(SERVER_LOST) : QString());
    if (when != When::Starting) {
        QVERIFY(session.companionUp(companion));
        if (when == When::SaverUp) {
            QVERIFY(session.waitForSavers(1));
            QVERIFY(session.showsSaver());
        }
        session.stopServer();
    }
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 1);
    const QByteArray line = "velloran-idle: the X server on " + display.toLocal8Bit() + " went away; ending.";
    QVERIFY2(companionLines(companion).contains(line), companion.errorOutput().constData());
    QVERIFY(session.waitForSavers(0, 10000));
}

// On a desktop without GNOME's or Cinnamon's idle monitor (Xfce on X11
// here), --enable writes its entry and starts a companion at once, in place
// of the one running with another delay; --disable ends that one and
// removes the entry.
void TestIdleX11EndToEnd::enableStartsAtOnce()
{
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    VelloranProcess running;
    session.startCompanion(running, QStringLiteral("10m"));
    QVERIFY2(session.companionUp(running), running.errorOutput().constData());
    QProcessEnvironment env = session.companionEnvironment();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    const QString entry = session.autostartEntry();
    const auto noCompanionLeft = qScopeGuard([&] { endDetachedCompanion(session.busAddress(), running.processId()); });

    VelloranProcess enable;
    enable.setProcessEnvironment(env);
    enable.start(session.companion(), {QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("2m")});
    QVERIFY(enable.waitForFinished(40000));
    QCOMPARE(enable.exitStatus(), QProcess::NormalExit);
    QCOMPARE(enable.exitCode(), 0);
    QCOMPARE(enable.errorOutput(), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(enable.readAllStandardOutput()),
             QStringLiteral("velloran-idle: on, from now and at every login (%1).\n").arg(entry));
    QVERIFY(QFile::exists(entry));
    // The running one made way, with 0, for one with the new delay.
    QVERIFY(running.state() == QProcess::NotRunning || running.waitForFinished(20000));
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);
    qint64 started = 0;
    QVERIFY(waitUntil([&] { return (started = companionOnBus(session.busAddress())) > 0; }, 20000));
    QCOMPARE(argumentsOf(started),
             (QList<QByteArray>{session.companion().toLocal8Bit(), "--after", "2m"}));

    VelloranProcess disable;
    disable.setProcessEnvironment(env);
    disable.start(session.companion(), {QStringLiteral("--disable")});
    QVERIFY(disable.waitForFinished(40000));
    QCOMPARE(disable.exitStatus(), QProcess::NormalExit);
    QCOMPARE(disable.exitCode(), 0);
    QCOMPARE(disable.errorOutput(), QByteArray());
    QCOMPARE(disable.readAllStandardOutput(), QByteArray("velloran-idle: off.\n"));
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(companionOnBus(session.busAddress()), 0);
    QCOMPARE(session.mostSavers(), 0);
}

void TestIdleX11EndToEnd::xServerBlanksFirst_data()
{
    // The X server's screen-saver timeout set before the companion starts
    // (empty: the server's default, 10 minutes), and the one it is changed
    // to while the companion runs (empty: none).
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("whileRunning");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<qint64>("atLeastMs");
    QTest::addColumn<QByteArray>("said");
    auto blanksFirst = [](const char *user) {
        return QByteArray("velloran-idle: the X server blanks the screen after 4 seconds idle, before Velloran's "
                          "delay of ")
            + user
            + " seconds, so no rain will show: give a shorter --after, or set a longer delay in Power Manager "
              "\xe2\x80\xba Display \xe2\x80\xba Blank after on Xfce, or your desktop's own setting (or xset s "
              "SECONDS).";
    };
    QTest::newRow("xset s 4: rain after 2 s") << QStringLiteral("4") << QString() << QString() << qint64(2000)
                                              << QByteArray();
    QTest::newRow("xset s 4 while it waits: followed") << QString() << QStringLiteral("4") << QString()
                                                       << qint64(2000) << QByteArray();
    QTest::newRow("--after 3s before xset s 4") << QStringLiteral("4") << QString() << QStringLiteral("3s")
                                                << qint64(3000) << QByteArray();
    // The server's saver and the companion's idle come at the same moment:
    // the server's saver, on just after, is no suspension.
    QTest::newRow("--after 4s, xset s 4: told") << QStringLiteral("4") << QString() << QStringLiteral("4s")
                                                << qint64(4000) << blanksFirst("4");
    QTest::newRow("--after 6s, xset s 4: told") << QStringLiteral("4") << QString() << QStringLiteral("6s")
                                                << qint64(6000) << blanksFirst("6");
    QTest::newRow("--after 8s, xset s 4 while it waits: told") << QString() << QStringLiteral("4")
                                                               << QStringLiteral("8s") << qint64(8000)
                                                               << blanksFirst("8");
}

// The X server blanks by itself after its screen-saver timeout (`xset s`,
// which Xfce's power manager sets as "Blank after"): without --after, the
// saver comes before it, as before a desktop's own delay, and follows a
// change made while the companion runs (the server tells none: it is read
// again as the server blanks). A longer --after is told, once, that the X
// server blanks first. Xvfb has no DPMS, whose timeouts count the same way.
void TestIdleX11EndToEnd::xServerBlanksFirst()
{
    QFETCH(QString, before);
    QFETCH(QString, whileRunning);
    QFETCH(QString, delay);
    QFETCH(qint64, atLeastMs);
    QFETCH(QByteArray, said);
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    auto xset = [&](const QString &seconds) {
        int exitCode = -1;
        session.server().tool(QStringLiteral("xset"), {QStringLiteral("s"), seconds}, &exitCode);
        return exitCode == 0;
    };
    if (!before.isEmpty())
        QVERIFY(xset(before));
    QElapsedTimer sinceInput;
    QVERIFY(session.pressKey(sinceInput));
    VelloranProcess companion;
    QProcessEnvironment env = session.companionEnvironment();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    companion.setProcessEnvironment(env);
    companion.start(session.companion(),
                    delay.isEmpty() ? QStringList() : QStringList{QStringLiteral("--after"), delay});
    QVERIFY(session.companionUp(companion));
    if (!whileRunning.isEmpty()) {
        QVERIFY(xset(whileRunning));
        QVERIFY(session.pressKey(sinceInput));
    }
    QVERIFY2(session.waitForSavers(1), companion.errorOutput().right(2000).constData());
    const qint64 waited = sinceInput.elapsed();
    qInfo("the saver started %lld ms after the last input", waited);
    QVERIFY2(waited >= atLeastMs, qPrintable(QStringLiteral("after %1 ms").arg(waited)));
    // Once more, with the server's setting as it is now: still said once.
    QVERIFY(session.endWithKey(sinceInput));
    QVERIFY2(session.waitForSavers(1), companion.errorOutput().right(2000).constData());
    QVERIFY(sinceInput.elapsed() >= atLeastMs);
    QCOMPARE(session.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
    QList<QByteArray> lines;
    if (!said.isEmpty())
        lines << said;
    QCOMPARE(companionLines(companion), lines);
}

// A program that suspends the X server's screen saver (XScreenSaverSuspend,
// as SDL does for games; this one never resets the idle time) holds the
// saver back where the server shows it: past the server's own timeout,
// whose saver stays off. Once it ends, the saver comes a whole delay later
// (the suspension's end resets the idle time). Before the server's timeout
// nothing shows the suspension to another client: see X11Idle.
void TestIdleX11EndToEnd::suspendedSaverHoldsBack()
{
    const qint64 longDelayMs = 6000;
    X11Session session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    int exitCode = -1;
    session.server().tool(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("3")}, &exitCode);
    QCOMPARE(exitCode, 0);
    QProcess suspender;
    suspender.setProcessEnvironment(session.server().environment());
    suspender.start(QStringLiteral(SAVER_SUSPENDER), QStringList());
    auto endSuspender = qScopeGuard([&] { stopServer(suspender); });
    QVERIFY(waitUntil([&] { return suspender.canReadLine(); }));
    QCOMPARE(suspender.readLine(), QByteArray("suspended\n"));
    QElapsedTimer sinceInput;
    QVERIFY(session.pressKey(sinceInput));
    VelloranProcess companion;
    session.startCompanion(companion, QStringLiteral("6s"));
    QVERIFY(session.companionUp(companion));

    QVERIFY2(session.noSaverFor(int(longDelayMs) * 3, [] {}), "a saver started while the screen saver was suspended");
    QVERIFY2(companion.state() == QProcess::Running, companion.errorOutput().constData());
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    suspender.kill();
    QVERIFY(suspender.waitForFinished(10000));
    QVERIFY2(session.waitForSavers(1), companion.errorOutput().right(2000).constData());
    QVERIFY(sinceEnd.elapsed() >= longDelayMs);
    QCOMPARE(endCompanion(companion), 0);
}

QTEST_GUILESS_MAIN(TestIdleX11EndToEnd)
#include "tst_idlex11_e2e.moc"
