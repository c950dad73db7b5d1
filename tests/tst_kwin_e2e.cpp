/*
 * Runs the installed saver under a real KWin and judges it by the Wayland requests it made, by
 * screenshots where KWin can take them, and by how its process ends. Each test starts the
 * compositor first, then writes a configuration that makes the rain pure red, and only then gets
 * the saver going, either directly or through an idle daemon. Whether screenshots work is asked
 * once per test and decides between looking for red pixels and settling for weaker evidence. A key
 * press ends the saver, and a run without screenshots is reported as skipped only after its other
 * checks have passed.
 */
#include "desktopcompositor.h"
#include "hues.h"
#include "idledaemon.h"
#include "runningsavers.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandtrace.h"

#include <QTest>

namespace {
// Has to match the color written to the ini file, because the screenshots are searched for exactly
// this value.
const QRgb red = qRgb(255, 0, 0);
// KEY_A of <linux/input-event-codes.h>.
const quint32 keyA = 30;
} // namespace

class TestKWinEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void saverIsOverlayOnEveryOutput();
    void startedBySwayidle();
};

// KDE's compositor offers the layer shell: each output gets an overlay
// surface anchored to all its edges, with the keyboard to itself, covered
// by rain, and a key ends the saver.
void TestKWinEndToEnd::saverIsOverlayOnEveryOutput()
{
    DesktopCompositor kwin(DesktopCompositor::Kind::KWin, {QSize(800, 600), QSize(800, 600)});
    QVERIFY2(kwin.start(), qPrintable(kwin.error()));
    if (!kwin.note().isEmpty())
        qInfo("%s", qPrintable(kwin.note()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");

    VelloranProcess saver;
    QVERIFY(kwin.startSaver(saver, install.program(), {QStringLiteral("--root")}));

    const WaylandTrace trace = kwin.framesOf(saver);
    QCOMPARE(trace.outputs().values(), (QList<QSize>{QSize(800, 600), QSize(800, 600)}));
    const bool screenshots = kwin.takesScreenshots();
    for (quint32 output : trace.outputs().keys()) {
        QVERIFY(trace.animates(output));
        const QString name = QString::fromUtf8(trace.outputName(output));
        QVERIFY(!name.isEmpty());
        if (!screenshots)
            continue;
        // Polled, since an early screenshot may hold no rain yet. Each output gets its own 15
        // seconds.
        const bool rain = waitUntil([&] { return hues(kwin.screenshot(name)).contains(red); }, 15000);
        QVERIFY2(rain, qPrintable(name + QStringLiteral(": no red in the screenshot ") + kwin.error()));
    }

    // One overlay (3) surface per output, named for Velloran, anchored to
    // all four edges (1 | 2 | 4 | 8), with exclusive keyboard (1).
    QList<QByteArray> layerSurfaces;
    // Drops whatever precedes the output in the argument list, such as object ids that the test
    // cannot predict. For output 7 the rest reads: wl_output@7, 3, "velloran". A request that
    // names no output is kept whole and so fails the comparison.
    for (const QByteArray &arguments : trace.requests("zwlr_layer_shell_v1", "get_layer_surface"))
        layerSurfaces << arguments.mid(arguments.indexOf("wl_output@"));
    std::sort(layerSurfaces.begin(), layerSurfaces.end());
    QList<QByteArray> expected;
    for (quint32 output : trace.outputs().keys())
        expected << QByteArray("wl_output@") + QByteArray::number(output) + ", 3, \"velloran\"";
    QCOMPARE(layerSurfaces, expected);
    QCOMPARE(trace.requests("zwlr_layer_surface_v1", "set_anchor"), (QList<QByteArray>{"15", "15"}));
    QCOMPARE(trace.requests("zwlr_layer_surface_v1", "set_keyboard_interactivity"), (QList<QByteArray>{"1", "1"}));
    // An ordinary toplevel window in place of, or beside, the overlays would show up here.
    QCOMPARE(trace.requests("xdg_wm_base", "get_xdg_surface"), QList<QByteArray>());

    QVERIFY2(kwin.pressUntilFinished(saver, keyA), qPrintable(kwin.error()));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(WaylandTrace(saver.errorOutput()).otherLines().join('\n'), QByteArray());
    if (!screenshots)
        QSKIP("KWin takes no screenshots here (QPainter compositing, no GPU): the rain was seen as frames only");
}

// KDE's own idle settings run no program; swayidle does, through KWin's
// idle protocol, with the command line its users give it.
void TestKWinEndToEnd::startedBySwayidle()
{
    DesktopCompositor kwin(DesktopCompositor::Kind::KWin, {QSize(800, 600)});
    QVERIFY2(kwin.start(), qPrintable(kwin.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");
    IdleDaemon swayidle(kwin.environment(), install.program());
    QVERIFY(swayidle.start());
    // KWin's only output; without screenshots, the saver running shows it
    // started.
    const QString output = QStringLiteral("Virtual-0");
    const bool screenshots = kwin.takesScreenshots();
    // The 30 seconds have to cover the idle time that must pass first as well as the start of the
    // saver.
    const bool rain = waitUntil(
        [&] {
            return screenshots ? hues(kwin.screenshot(output)).contains(red)
                               : !runningSavers(install.program()).isEmpty();
        },
        30000);
    QVERIFY2(rain, qPrintable(QStringLiteral("no red in the screenshot ") + kwin.error()
                                  + QString::fromLocal8Bit(swayidle.output())));

    const bool ended = waitUntil(
        [&] {
            // Pressed again on each poll, because a key that arrives before the saver holds the
            // keyboard would not end it.
            kwin.pressKey(keyA);
            return !swayidle.saverExit().isEmpty();
        },
        15000);
    // Stopped before the check of ended, since a failing QVERIFY2 returns from the test at once
    // and would skip this call.
    swayidle.stop();
    QVERIFY2(ended, qPrintable(kwin.error()));
    QCOMPARE(swayidle.saverExit(), QByteArray("0\n"));
    QCOMPARE(swayidle.saverErrors(), QByteArray());
    if (!screenshots)
        QSKIP("KWin takes no screenshots here (QPainter compositing, no GPU): no rain seen, only the saver");
}

QTEST_GUILESS_MAIN(TestKWinEndToEnd)
#include "tst_kwin_e2e.moc"
