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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The overlay on the wlroots compositors, sway and labwc: each test is a
// table of both.
using Kind = WaylandCompositor::Kind;
Q_DECLARE_METATYPE(Kind)

namespace {
const QRgb red = qRgb(255, 0, 0);

// The overlay surfaces the compositor made for the saver: as many as
// wlroots logged layer surfaces, each asked for on the overlay layer (3),
// anchored to all four edges (1 | 2 | 4 | 8), as the saver's own Wayland
// log (WAYLAND_DEBUG) shows. The compositors' logs cannot tell that: labwc
// writes only wlroots' line, and sway 1.10 logs a layer surface as it is
// made, before its anchors. -1 when the saver asked for any other kind of
// layer surface.
int overlaySurfaces(WaylandCompositor &compositor, const QByteArray &saverLog)
{
    const WaylandTrace trace(saverLog);
    const QList<QByteArray> asked = trace.requests("zwlr_layer_shell_v1", "get_layer_surface");
    const QList<QByteArray> anchors = trace.requests("zwlr_layer_surface_v1", "set_anchor");
    const bool overlays = std::all_of(asked.begin(), asked.end(), [](const QByteArray &arguments) {
        return arguments.endsWith(", 3, \"velloran\"");
    });
    if (!overlays || anchors.count("15") != anchors.size() || anchors.size() != asked.size())
        return -1;
    return std::min(int(asked.size()), int(compositor.log().count("new layer_surface ")));
}

// The saver's environment, logging its Wayland requests, with these
// variables (NAME=VALUE) set.
QProcessEnvironment saverEnvironment(const WaylandCompositor &compositor, const QStringList &variables = {})
{
    QProcessEnvironment env = compositor.environment();
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    for (const QString &variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    return env;
}

// Velloran as the screen saver (/s) in that environment; whether it started.
bool startSaver(VelloranProcess &saver, const QString &program, const QProcessEnvironment &env)
{
    saver.setProcessEnvironment(env);
    saver.start(program, {QStringLiteral("/s")});
    return saver.waitForStarted(5000);
}

// What the saver wrote to stderr besides its Wayland log.
QByteArray saidBy(const QByteArray &saverLog)
{
    return WaylandTrace(saverLog).otherLines().join('\n');
}

// A compositor of this kind, or why the test skips.
bool installed(Kind kind, QString *why)
{
    const QString program = kind == Kind::Sway ? QStringLiteral("sway") : QStringLiteral("labwc");
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return true;
    *why = kind == Kind::Labwc ? QStringLiteral("labwc is not installed (it is not in Debian 12)")
                               : QStringLiteral("sway is not installed");
    return false;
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
bool typeUntilFinished(const WaylandCompositor &compositor, QProcess &process)
{
    return compositor.typeUntil(
        [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(50); });
}

// What a saver that did not end on the keys was doing: the threads' stacks
// of one still running, what it said, and the end of the compositor's log.
QByteArray stuckSaver(WaylandCompositor &compositor, VelloranProcess &saver)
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
    return report + "stderr: " + saidBy(saver.errorOutput()).right(2000) + "\ncompositor: "
        + compositor.log().right(2000);
}

bool rainOn(const WaylandCompositor &compositor, const QString &output)
{
    return waitUntil([&] { return hues(compositor.screenshot(output)).contains(red); }, 15000);
}

// labwc's windows, as wlrctl finds them through the foreign-toplevel
// protocol: whether one matches (all of them, with no match given).
bool labwcHasWindow(const WaylandCompositor &labwc, const QStringList &match = {})
{
    int exitCode = -1;
    labwc.tool(QStringLiteral("wlrctl"), QStringList{QStringLiteral("toplevel"), QStringLiteral("find")} + match,
               &exitCode);
    return exitCode == 0;
}

// No ordinary window at all: layer surfaces are none.
bool noWindows(const WaylandCompositor &compositor, Kind kind)
{
    if (kind == Kind::Labwc)
        return !labwcHasWindow(compositor);
    const QJsonObject tree
        = QJsonDocument::fromJson(compositor.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object();
    return !tree.isEmpty() && treeWindows(tree).isEmpty();
}

// Velloran's full-screen window, and no other (labwc: none that is not
// full screen).
bool onlyVelloranFullScreen(const WaylandCompositor &compositor, Kind kind)
{
    if (kind == Kind::Labwc) {
        return labwcHasWindow(compositor, {QStringLiteral("app_id:Velloran"), QStringLiteral("state:fullscreen")})
            && !labwcHasWindow(compositor, {QStringLiteral("state:-fullscreen")});
    }
    const QJsonObject tree
        = QJsonDocument::fromJson(compositor.swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object();
    return treeWindows(tree) == QStringList{QStringLiteral("{\"app_id\":\"Velloran\",\"fullscreen_mode\":1}")};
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
    void init();
    void saverIsOverlayOnEveryOutput_data() { compositors(); }
    void saverIsOverlayOnEveryOutput();
    void withoutLayerShellPlugin_data() { compositors(); }
    void withoutLayerShellPlugin();
    void startedBySwayidle_data() { compositors(); }
    void startedBySwayidle();
    void followsOutputScale_data();
    void followsOutputScale();

private:
    void compositors();
};

void TestSwayEndToEnd::compositors()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("sway") << Kind::Sway;
    QTest::newRow("labwc") << Kind::Labwc;
}

// Each row whose compositor is missing skips, saying so.
void TestSwayEndToEnd::init()
{
    QFETCH(Kind, kind);
    QString why;
    if (!installed(kind, &why))
        QSKIP(qPrintable(why));
}

void TestSwayEndToEnd::saverIsOverlayOnEveryOutput()
{
    QFETCH(Kind, kind);
    WaylandCompositor compositor(kind);
    QVERIFY2(compositor.start(), qPrintable(compositor.error()));
    const QString second = compositor.addOutput();
    QVERIFY2(!second.isEmpty(), compositor.log().right(2000).constData());
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");

    // A session as its users have it; the toolkit picks Wayland.
    const QString desktop = kind == Kind::Sway ? QStringLiteral("sway") : QStringLiteral("labwc:wlroots");
    VelloranProcess saver;
    QVERIFY(startSaver(saver, install.program(),
                       saverEnvironment(compositor, {QStringLiteral("XDG_SESSION_TYPE=wayland"),
                                                     QStringLiteral("XDG_CURRENT_DESKTOP=") + desktop})));

    // One overlay surface per output, and no ordinary window at all.
    QVERIFY2(waitUntil([&] { return overlaySurfaces(compositor, saver.errorOutput()) == 2; }, 20000),
             (saidBy(saver.errorOutput()) + "\ncompositor: " + compositor.log().right(3000)).constData());
    QVERIFY(noWindows(compositor, kind));
    QVERIFY(rainOn(compositor, QStringLiteral("HEADLESS-1")));
    QVERIFY(rainOn(compositor, second));

    // An output that comes while the saver runs gets its own.
    const QString third = compositor.addOutput();
    QVERIFY2(!third.isEmpty(), compositor.log().right(2000).constData());
    QVERIFY(waitUntil([&] { return overlaySurfaces(compositor, saver.errorOutput()) == 3; }));
    QVERIFY(rainOn(compositor, third));
    QCOMPARE(saver.state(), QProcess::Running);

    // The exclusive keyboard: keys reach the saver with nothing focused.
    QVERIFY2(typeUntilFinished(compositor, saver), stuckSaver(compositor, saver).constData());
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saidBy(saver.errorOutput()), QByteArray());
}

// Without layer-shell-qt's plug-in the saver is an ordinary full-screen
// window, and the toolkit has nothing to warn about.
void TestSwayEndToEnd::withoutLayerShellPlugin()
{
    QFETCH(Kind, kind);
    WaylandCompositor compositor(kind);
    QVERIFY2(compositor.start(), qPrintable(compositor.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");
    QVERIFY(install.withoutPlugins({QStringLiteral("wayland-shell-integration/liblayer-shell*")}));

    VelloranProcess saver;
    QVERIFY(startSaver(saver, install.program(),
                       saverEnvironment(compositor, {QStringLiteral("QT_QPA_PLATFORM=wayland")})));

    QVERIFY2(rainOn(compositor, QStringLiteral("HEADLESS-1")), saidBy(saver.errorOutput()).constData());
    QVERIFY(waitUntil([&] { return onlyVelloranFullScreen(compositor, kind); }));
    QCOMPARE(overlaySurfaces(compositor, saver.errorOutput()), 0);

    QVERIFY2(typeUntilFinished(compositor, saver), stuckSaver(compositor, saver).constData());
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saidBy(saver.errorOutput()), QByteArray());
}

// The README's command line for swayidle, with the path of the build:
// swayidle works on any compositor with ext_idle_notifier_v1 (or, on
// Debian 12's sway, org_kde_kwin_idle).
void TestSwayEndToEnd::startedBySwayidle()
{
    QFETCH(Kind, kind);
    WaylandCompositor compositor(kind);
    QVERIFY2(compositor.start(), qPrintable(compositor.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");
    QTemporaryDir results;
    QVERIFY(results.isValid());
    const QString exitFile = results.filePath(QStringLiteral("exit"));
    const QString errorFile = results.filePath(QStringLiteral("stderr"));
    auto saverLog = [&] {
        QFile file(errorFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    QProcess swayidle;
    swayidle.setProcessEnvironment(saverEnvironment(compositor));
    swayidle.start(QStringLiteral("swayidle"),
                   {QStringLiteral("-w"), QStringLiteral("timeout"), QStringLiteral("1"),
                    QStringLiteral("QT_QPA_PLATFORM=\"wayland;xcb\" '%1' --root 2> '%3'; echo $? > '%2'")
                        .arg(install.program(), exitFile, errorFile)});
    QVERIFY(swayidle.waitForStarted(5000));

    QVERIFY2(waitUntil([&] { return overlaySurfaces(compositor, saverLog()) == 1; }, 20000),
             (swayidle.readAll() + "\ncompositor: " + compositor.log().right(3000)).constData());
    QVERIFY(rainOn(compositor, QStringLiteral("HEADLESS-1")));

    QByteArray code;
    const bool ended = compositor.typeUntil([&] {
        QFile file(exitFile);
        code = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return !code.isEmpty();
    });
    // The idle daemon would start it again after the next second of rest.
    swayidle.terminate();
    swayidle.waitForFinished(5000);
    QVERIFY(ended);
    QVERIFY2(code == "0\n", (code + saidBy(saverLog()).right(3000)).constData());
    QCOMPARE(saidBy(saverLog()), QByteArray());
}

void TestSwayEndToEnd::followsOutputScale_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("changedTo"); // empty: kept
    for (const Kind kind : {Kind::Sway, Kind::Labwc}) {
        const char *name = kind == Kind::Sway ? "sway" : "labwc";
        QTest::addRow("%s, 2", name) << kind << "2" << QString();
        QTest::addRow("%s, 1.5", name) << kind << "1.5" << QString();
        QTest::addRow("%s, 1 to 2", name) << kind << "1" << "2";
        QTest::addRow("%s, 2 to 1", name) << kind << "2" << "1";
        QTest::addRow("%s, 1 to 1.5", name) << kind << "1" << "1.5";
    }
}

// The rain on a scaled output is drawn at the output's resolution: each
// frame's buffer is the output's mode, and the streaks' pen is in logical
// pixels, 2 of them. A scale changed while the saver runs is applied at
// once: the compositor tells the new scale a moment before the new size,
// and no frame of the old size drawn at the new scale comes between (four
// times the mode at 1 to 2, a quarter of it at 2 to 1): every frame is at
// the mode.
void TestSwayEndToEnd::followsOutputScale()
{
    QFETCH(Kind, kind);
    QFETCH(QString, scale);
    QFETCH(QString, changedTo);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    if (!changedTo.isEmpty())
        QSKIP("Qt 5's Wayland client never applies an output scale changed while it runs");
    if (scale.contains(QLatin1Char('.')))
        QSKIP("Qt 5's Wayland client has no fractional scale: it draws at the next whole scale");
#endif
    WaylandCompositor compositor(kind);
    QVERIFY2(compositor.start(), qPrintable(compositor.error()));
    // A mode that each scale divides into whole logical pixels.
    const QSize mode(960, 720);
    const QString output = QStringLiteral("HEADLESS-1");
    QVERIFY2(compositor.setOutput(output, mode, scale), compositor.log().right(2000).constData());
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");

    VelloranProcess saver;
    QVERIFY(startSaver(saver, install.program(),
                       saverEnvironment(compositor, {QStringLiteral("XDG_SESSION_TYPE=wayland")})));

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
    // From the first frame on, at a scale set before the start. labwc tells
    // a surface its output (enter) and fractional scale only once its first
    // buffer is in: that one frame is drawn at the output's whole scale,
    // rounded up, the only one the client could know.
    const int beforeScaleTold = kind == Kind::Labwc && scale.contains(QLatin1Char('.')) ? 1 : 0;
    QVERIFY2(offMode(frames, mode) <= beforeScaleTold, qPrintable(sizes()));
    double shownScale = scale.toDouble();
    if (!changedTo.isEmpty()) {
        const qsizetype since = saver.errorOutput().size();
        QVERIFY(compositor.setOutput(output, mode, changedTo));
        QVERIFY2(waitUntil([&] { return animatedAtMode(since); }, 20000), qPrintable(sizes()));
        QVERIFY2(offMode(frames, mode) == 0, qPrintable(sizes()));
        shownScale = changedTo.toDouble();
    }

    // Crisp at the output's scale: the pen is 2 logical pixels wide, and
    // a row of a streak about twice the scale in pixels, antialiased. On
    // several frames: a buffer left at the old scale would show on every
    // other one.
    for (int shot = 0; shot < 4; ++shot) {
        const QImage image = compositor.screenshot(output);
        QCOMPARE(image.size(), mode);
        QVERIFY(hues(image).contains(red));
        const double width = meanLitRun(image);
        QVERIFY2(width >= 2 * shownScale && width <= 2 * shownScale + 1.5,
                 qPrintable(QStringLiteral("streaks %1 pixels wide at scale %2").arg(width).arg(shownScale)));
    }

    QVERIFY2(typeUntilFinished(compositor, saver), stuckSaver(compositor, saver).constData());
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSwayEndToEnd)
#include "tst_sway_e2e.moc"
