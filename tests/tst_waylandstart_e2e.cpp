#include "hues.h"
#include "sessionbus.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandcompositor.h"
#include "xserver.h"

#include <QTest>

#include <memory>

#include <csignal>

namespace {
const QRgb red = qRgb(255, 0, 0);
// Stands for the X display of sway's XWayland, which starts on the first
// connection to it.
const QString onDemand = QStringLiteral("%xwayland");
// Stands for a private Xvfb's display.
const QString xvfb = QStringLiteral("%xvfb");
} // namespace

// Each row is an environment in which Velloran starts in saver mode, next to
// one sway whose XWayland starts on demand: either rain, or one line and
// exit 1. Whatever the row, the toolkit decides, so Velloran never aborts
// and never wakes an XWayland that the toolkit does not use.
class TestWaylandStartEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void start_data();
    void start();

private:
    std::unique_ptr<WaylandCompositor> sway;
    QString xwayland;
};

void TestWaylandStartEndToEnd::initTestCase()
{
    sway = std::make_unique<WaylandCompositor>(WaylandCompositor::Kind::Sway);
    QVERIFY2(sway->start(), qPrintable(sway->error()));
    xwayland = sway->xwaylandDisplay();
    QVERIFY(xwayland.startsWith(QLatin1Char(':')));
    QVERIFY(!xwaylandRunsOn(xwayland));
}

void TestWaylandStartEndToEnd::start_data()
{
    // NAME=VALUE; WAYLAND_DISPLAY names sway's socket unless a row sets it,
    // and DISPLAY is unset unless a row sets it.
    QTest::addColumn<QStringList>("variables");
    // Whether Qt's Wayland plug-in is out of the toolkit's reach.
    QTest::addColumn<bool>("pluginAbsent");
    // What Velloran prints and exits 1 with; empty for rain.
    QTest::addColumn<QString>("line");

    const QString rain;
    const QString gnome = QStringLiteral("XDG_CURRENT_DESKTOP=GNOME");
    const QString session = QStringLiteral("XDG_SESSION_TYPE=wayland");
    const QString stale = QStringLiteral("DISPLAY=:4321");
    const QString lazy = QStringLiteral("DISPLAY=") + onDemand;
    const QString noSocket = QStringLiteral("WAYLAND_DISPLAY=velloran-missing");
    const QString missing = QStringLiteral("Velloran: Qt's Wayland platform plug-in is missing (install qtwayland5)");

    QTest::newRow("GNOME Wayland session, no DISPLAY") << QStringList{session, gnome} << false << rain;
    QTest::newRow("KDE Wayland session, no DISPLAY")
        << QStringList{session, QStringLiteral("XDG_CURRENT_DESKTOP=KDE")} << false << rain;
    QTest::newRow("GNOME Wayland session, stale DISPLAY") << QStringList{session, gnome, stale} << false
                                                          << rain;
    QTest::newRow("GNOME Wayland session, DISPLAY served on demand")
        << QStringList{session, gnome, lazy} << false << rain;
    QTest::newRow("xcb;wayland, stale DISPLAY")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb;wayland"), stale} << false << rain;
    QTest::newRow("wayland;xcb, DISPLAY served on demand")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland;xcb"), lazy} << false << rain;
    QTest::newRow("wayland;xcb, no socket, no DISPLAY")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland;xcb"), noSocket} << false
        << QStringLiteral("Velloran: cannot connect to the Wayland display \"velloran-missing\"; "
                          "DISPLAY is not set, so there is no X display to draw on.");
    QTest::newRow("Wayland session, no socket, stale DISPLAY")
        << QStringList{session, noSocket, stale} << false
        << QStringLiteral("Velloran: cannot connect to the Wayland display \"velloran-missing\"; "
                          "cannot open the X display \":4321\".");
    QTest::newRow("plug-in absent, QT_QPA_PLATFORM=wayland")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")} << true << missing + QLatin1Char('.');
    QTest::newRow("plug-in absent, Wayland session, no DISPLAY")
        << QStringList{session} << true
        << missing + QStringLiteral("; DISPLAY is not set, so there is no X display to draw on.");
    // The toolkit falls back to X11.
    QTest::newRow("plug-in absent, GNOME Wayland session, live DISPLAY")
        << QStringList{session, gnome, QStringLiteral("DISPLAY=") + xvfb} << true << rain;
}

void TestWaylandStartEndToEnd::start()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, pluginAbsent);
    QFETCH(QString, line);

    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");
    QProcessEnvironment env = sway->environment();
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    XServer x;
    if (variables.contains(QStringLiteral("DISPLAY=") + xvfb))
        QVERIFY2(x.start(), qPrintable(x.error()));
    for (QString variable : variables) {
        variable.replace(onDemand, xwayland);
        variable.replace(xvfb, x.display());
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    }
    if (pluginAbsent)
        QVERIFY(install.withoutPlugins({QStringLiteral("platforms/libqwayland-*")}));
    // A GNOME session has its session bus, which Qt 6's GNOME theme asks
    // for (and warns without).
    SessionBus bus;
    if (variables.contains(QStringLiteral("XDG_CURRENT_DESKTOP=GNOME"))) {
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }

    VelloranProcess saver;
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));

    if (line.isEmpty()) {
        const auto raining = [&] {
            return hues(x.display().isEmpty() ? sway->screenshot() : x.screenshot()).contains(red);
        };
        QVERIFY2(waitUntil(raining, 20000), saver.errorOutput().constData());
        QCOMPARE(saver.state(), QProcess::Running);
        ::kill(pid_t(saver.processId()), SIGTERM);
        QVERIFY(saver.waitForFinished(10000));
        QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(saver.exitCode(), 0);
        QCOMPARE(saver.errorOutput(), QByteArray());
        // Gone from the screen before the next row looks at it.
        QVERIFY(waitUntil([&] { return !raining(); }));
    } else {
        QVERIFY(saver.waitForFinished(15000));
        QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromLocal8Bit(saver.errorOutput()), line + QLatin1Char('\n'));
        QCOMPARE(saver.exitCode(), 1);
    }
    QVERIFY(!xwaylandRunsOn(xwayland));
}

QTEST_GUILESS_MAIN(TestWaylandStartEndToEnd)
#include "tst_waylandstart_e2e.moc"
