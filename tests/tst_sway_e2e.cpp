#include "hues.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandcompositor.h"
#include "waylandtrace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {
const QRgb red = qRgb(255, 0, 0);

// What sway logs for each layer surface Velloran makes: on the overlay
// layer (3). Its anchors follow: sway 1.7 (Debian 12) logs the surface on
// its first commit, with them, sway 1.10 as it is made, before them.
const QByteArray overlaySurface("new layer surface: namespace velloran layer 3 anchor ");

int overlaySurfaces(WaylandCompositor &sway)
{
    return sway.log().count(overlaySurface);
}

// Every window in sway's tree, as its app_id (or X11 properties) and
// full-screen mode; layer surfaces are not among them.
QStringList treeWindows(const QJsonObject &node)
{
    QStringList found;
    for (const char *key : {"app_id", "window_properties"}) {
        if (node.contains(QLatin1String(key)) && !node.value(QLatin1String(key)).isNull()) {
            const QJsonObject window{{QLatin1String(key), node.value(QLatin1String(key))},
                                     {QStringLiteral("fullscreen_mode"), node.value(QStringLiteral("fullscreen_mode"))}};
            found << QString::fromUtf8(QJsonDocument(window).toJson(QJsonDocument::Compact));
        }
    }
    for (const char *list : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(list)).toArray())
            found << treeWindows(child.toObject());
    }
    return found;
}

// wtype's first key after its virtual keyboard attaches may be lost: keys
// go on until the process ends.
bool typeUntilFinished(const WaylandCompositor &sway, QProcess &process)
{
    return sway.typeUntil([&] { return process.state() == QProcess::NotRunning || process.waitForFinished(50); });
}

// What a saver that did not end on the keys was doing: the threads' stacks
// of one still running, what it said, and the end of sway's log.
QByteArray stuckSaver(WaylandCompositor &sway, VelloranProcess &saver)
{
    QByteArray report = saver.state() == QProcess::Running ? "still running\n" : "ended\n";
    if (saver.state() == QProcess::Running) {
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(saver.processId()),
                                          QStringLiteral("-batch"), QStringLiteral("-ex"),
                                          QStringLiteral("thread apply all bt")});
        if (gdb.waitForFinished(60000))
            report += gdb.readAllStandardOutput().right(6000);
    }
    return report + "stderr: " + saver.errorOutput().right(2000) + "\nsway: " + sway.log().right(2000);
}

bool rainOn(const WaylandCompositor &sway, const QString &output)
{
    return waitUntil([&] { return hues(sway.screenshot(output)).contains(red); }, 15000);
}

// The mean length of the runs of lit pixels along the rows of image: about
// the width of a streak's line there, the streaks being near upright.
double meanLitRun(const QImage &image)
{
    int runs = 0;
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool inRun = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool on = isLit(image.pixel(x, y));
            if (on && !inRun)
                ++runs;
            lit += on ? 1 : 0;
            inRun = on;
        }
    }
    return runs ? double(lit) / runs : 0;
}

// Starts saver mode in a sway session as its users have it, where the
// toolkit picks Wayland, with its Wayland requests and frames logged.
bool startTracedSaver(const WaylandCompositor &sway, const VelloranInstall &install, VelloranProcess &saver)
{
    QProcessEnvironment env = sway.environment();
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("/s")});
    return saver.waitForStarted(5000);
}

// How many of frames are not at the output's mode: drawn at another scale
// than the output's, larger (more pixels than the output has) or smaller
// (blown up by the compositor, blurred).
int offMode(const QList<QSize> &frames, const QSize &mode)
{
    return int(std::count_if(frames.begin(), frames.end(), [&](const QSize &size) { return size != mode; }));
}
} // namespace

class TestSwayEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void saverIsOverlayOnEveryOutput();
    void withoutLayerShellPlugin();
    void startedBySwayidle();
    void followsOutputScale_data();
    void followsOutputScale();
};

void TestSwayEndToEnd::saverIsOverlayOnEveryOutput()
{
    WaylandCompositor sway(WaylandCompositor::Kind::Sway);
    QVERIFY2(sway.start(), qPrintable(sway.error()));
    sway.swaymsg({QStringLiteral("create_output")});
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");

    VelloranProcess saver;
    QVERIFY(startTracedSaver(sway, install, saver));

    // One overlay surface per output, and no ordinary window at all.
    QVERIFY2(waitUntil([&] { return overlaySurfaces(sway) == 2; }, 20000), saver.errorOutput().constData());
    const QJsonObject tree = QJsonDocument::fromJson(sway.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}))
                                 .object();
    QVERIFY(!tree.isEmpty());
    QCOMPARE(treeWindows(tree), QStringList());
    QVERIFY(rainOn(sway, QStringLiteral("HEADLESS-1")));
    QVERIFY(rainOn(sway, QStringLiteral("HEADLESS-2")));

    // An output that comes while the saver runs gets its own.
    sway.swaymsg({QStringLiteral("create_output")});
    QVERIFY(waitUntil([&] { return overlaySurfaces(sway) == 3; }));
    QVERIFY(rainOn(sway, QStringLiteral("HEADLESS-3")));
    QCOMPARE(saver.state(), QProcess::Running);
    // Each anchored to all four edges of its output (1 | 2 | 4 | 8).
    QCOMPARE(WaylandTrace(saver.errorOutput()).requests("zwlr_layer_surface_v1", "set_anchor"),
             (QList<QByteArray>{"15", "15", "15"}));

    // The exclusive keyboard: keys reach the saver with nothing focused.
    QVERIFY2(typeUntilFinished(sway, saver), stuckSaver(sway, saver).constData());
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(WaylandTrace(saver.errorOutput()).otherLines().join('\n'), QByteArray());
}

// Without layer-shell-qt's plug-in the saver is an ordinary full-screen
// window, and the toolkit has nothing to warn about.
void TestSwayEndToEnd::withoutLayerShellPlugin()
{
    WaylandCompositor sway(WaylandCompositor::Kind::Sway);
    QVERIFY2(sway.start(), qPrintable(sway.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");
    QVERIFY(install.withoutPlugins({QStringLiteral("wayland-shell-integration/liblayer-shell*")}));

    QProcessEnvironment env = sway.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    VelloranProcess saver;
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));

    QVERIFY2(rainOn(sway, QStringLiteral("HEADLESS-1")), saver.errorOutput().constData());
    const QJsonObject tree = QJsonDocument::fromJson(sway.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}))
                                 .object();
    QCOMPARE(treeWindows(tree), QStringList{QStringLiteral("{\"app_id\":\"Velloran\",\"fullscreen_mode\":1}")});
    QCOMPARE(overlaySurfaces(sway), 0);

    QVERIFY2(typeUntilFinished(sway, saver), stuckSaver(sway, saver).constData());
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saver.errorOutput(), QByteArray());
}

// The README's command line for swayidle, with the path of the build.
void TestSwayEndToEnd::startedBySwayidle()
{
    WaylandCompositor sway(WaylandCompositor::Kind::Sway);
    QVERIFY2(sway.start(), qPrintable(sway.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");
    QTemporaryDir results;
    QVERIFY(results.isValid());
    const QString exitFile = results.filePath(QStringLiteral("exit"));
    const QString errorFile = results.filePath(QStringLiteral("stderr"));

    QProcess swayidle;
    swayidle.setProcessEnvironment(sway.environment());
    swayidle.start(QStringLiteral("swayidle"),
                   {QStringLiteral("-w"), QStringLiteral("timeout"), QStringLiteral("1"),
                    QStringLiteral("QT_QPA_PLATFORM=\"wayland;xcb\" '%1' --root 2> '%3'; echo $? > '%2'")
                        .arg(install.program(), exitFile, errorFile)});
    QVERIFY(swayidle.waitForStarted(5000));

    QVERIFY2(waitUntil([&] { return overlaySurfaces(sway) == 1; }, 20000), swayidle.readAll().constData());
    QVERIFY(rainOn(sway, QStringLiteral("HEADLESS-1")));

    QByteArray code;
    const bool ended = waitUntil(
        [&] {
            sway.tool(QStringLiteral("wtype"), {QStringLiteral("a")});
            QFile file(exitFile);
            code = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !code.isEmpty();
        },
        15000);
    // The idle daemon would start it again after the next second of rest.
    swayidle.terminate();
    swayidle.waitForFinished(5000);
    QVERIFY(ended);
    QCOMPARE(code, QByteArray("0\n"));
    QFile errors(errorFile);
    QVERIFY(errors.open(QIODevice::ReadOnly));
    QCOMPARE(errors.readAll(), QByteArray());
}

void TestSwayEndToEnd::followsOutputScale_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("changedTo"); // empty: kept
    QTest::newRow("2") << "2" << QString();
    QTest::newRow("1.5") << "1.5" << QString();
    QTest::newRow("1 to 2") << "1" << "2";
    QTest::newRow("2 to 1") << "2" << "1";
    QTest::newRow("1 to 1.5") << "1" << "1.5";
}

// The rain on a scaled output is drawn at the output's resolution: each
// frame's buffer is the output's mode, and the streaks' pen is in logical
// pixels, 2 of them. A scale changed while the saver runs is applied at
// once: the toolkit draws one frame for the new scale before the new size
// arrives (at the old logical size, for a few milliseconds), and every
// frame after it is at the mode.
void TestSwayEndToEnd::followsOutputScale()
{
    QFETCH(QString, scale);
    QFETCH(QString, changedTo);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    if (!changedTo.isEmpty())
        QSKIP("Qt 5's Wayland client never applies an output scale changed while it runs");
    if (scale.contains(QLatin1Char('.')))
        QSKIP("Qt 5's Wayland client has no fractional scale: it draws at the next whole scale");
#endif
    WaylandCompositor sway(WaylandCompositor::Kind::Sway);
    QVERIFY2(sway.start(), qPrintable(sway.error()));
    // A mode that each scale divides into whole logical pixels.
    const QSize mode(960, 720);
    const QString output = QStringLiteral("HEADLESS-1");
    sway.swaymsg({QStringLiteral("output"), output, QStringLiteral("mode"), QStringLiteral("960x720")});
    sway.swaymsg({QStringLiteral("output"), output, QStringLiteral("scale"), scale});
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");

    VelloranProcess saver;
    QVERIFY(startTracedSaver(sway, install, saver));

    // The frames since offset `since` of the log, once the last `animated`
    // of them are at the mode.
    QList<QSize> frames;
    auto animatedAtMode = [&](qsizetype since) {
        const WaylandTrace trace(saver.errorOutput());
        frames = trace.outputs().isEmpty() ? QList<QSize>()
                                           : trace.frameSizesOn(trace.outputs().firstKey(), since);
        return frames.size() >= WaylandTrace::animated
            && offMode(frames.mid(frames.size() - WaylandTrace::animated), mode) == 0;
    };
    auto sizes = [&] {
        QStringList said;
        for (const QSize &size : frames)
            said << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        return said.join(QLatin1Char(' '));
    };
    QVERIFY2(waitUntil([&] { return animatedAtMode(0); }, 20000), qPrintable(sizes()));
    // From the first frame on, at a scale set before the start.
    QCOMPARE(offMode(frames, mode), 0);
    double shownScale = scale.toDouble();
    if (!changedTo.isEmpty()) {
        const qsizetype since = saver.errorOutput().size();
        sway.swaymsg({QStringLiteral("output"), output, QStringLiteral("scale"), changedTo});
        QVERIFY2(waitUntil([&] { return animatedAtMode(since); }, 20000), qPrintable(sizes()));
        QVERIFY2(offMode(frames, mode) <= 1, qPrintable(sizes()));
        shownScale = changedTo.toDouble();
    }

    // Crisp at the output's scale: the pen is 2 logical pixels wide, and
    // a row of a streak about twice the scale in pixels, antialiased. On
    // several frames: a buffer left at the old scale would show on every
    // other one.
    for (int shot = 0; shot < 4; ++shot) {
        const QImage image = sway.screenshot(output);
        QCOMPARE(image.size(), mode);
        QVERIFY(hues(image).contains(red));
        const double width = meanLitRun(image);
        QVERIFY2(width >= 2 * shownScale && width <= 2 * shownScale + 1.5,
                 qPrintable(QStringLiteral("streaks %1 pixels wide at scale %2").arg(width).arg(shownScale)));
    }

    QVERIFY2(typeUntilFinished(sway, saver), stuckSaver(sway, saver).constData());
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSwayEndToEnd)
#include "tst_sway_e2e.moc"
