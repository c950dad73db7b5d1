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

// What sway logs for each layer surface Velloran makes, on the overlay
// layer (3). sway 1.10 logs it before the surface's first commit, so with
// anchor 0; a surface of size 0 shows only when anchored to all four edges.
const QByteArray swayOverlay("new layer surface: namespace velloran layer 3 ");

// The overlay surfaces the compositor made for the saver. labwc logs only
// that a layer surface came (wlroots' line): each is read from the saver's
// own Wayland log (WAYLAND_DEBUG) as asked for on the overlay layer,
// anchored to all four edges (1 | 2 | 4 | 8). -1 when the saver asked for
// any other kind of layer surface.
int overlaySurfaces(WaylandCompositor &compositor, Kind kind, const QByteArray &saverLog)
{
    if (kind == Kind::Sway)
        return compositor.log().count(swayOverlay);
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

// The saver's environment: on labwc, logging its Wayland requests.
QProcessEnvironment saverEnvironment(const WaylandCompositor &compositor, Kind kind)
{
    QProcessEnvironment env = compositor.environment();
    if (kind == Kind::Labwc)
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    return env;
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
    QProcessEnvironment env = saverEnvironment(compositor, kind);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"),
               kind == Kind::Sway ? QStringLiteral("sway") : QStringLiteral("labwc:wlroots"));
    VelloranProcess saver;
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));

    // One overlay surface per output, and no ordinary window at all.
    QVERIFY2(waitUntil([&] { return overlaySurfaces(compositor, kind, saver.errorOutput()) == 2; }, 20000),
             (saidBy(saver.errorOutput()) + "\ncompositor: " + compositor.log().right(3000)).constData());
    QVERIFY(noWindows(compositor, kind));
    QVERIFY(rainOn(compositor, QStringLiteral("HEADLESS-1")));
    QVERIFY(rainOn(compositor, second));

    // An output that comes while the saver runs gets its own.
    const QString third = compositor.addOutput();
    QVERIFY2(!third.isEmpty(), compositor.log().right(2000).constData());
    QVERIFY(waitUntil([&] { return overlaySurfaces(compositor, kind, saver.errorOutput()) == 3; }));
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

    QProcessEnvironment env = saverEnvironment(compositor, kind);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    VelloranProcess saver;
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));

    QVERIFY2(rainOn(compositor, QStringLiteral("HEADLESS-1")), saidBy(saver.errorOutput()).constData());
    QVERIFY(waitUntil([&] { return onlyVelloranFullScreen(compositor, kind); }));
    QCOMPARE(overlaySurfaces(compositor, kind, saver.errorOutput()), 0);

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
    swayidle.setProcessEnvironment(saverEnvironment(compositor, kind));
    swayidle.start(QStringLiteral("swayidle"),
                   {QStringLiteral("-w"), QStringLiteral("timeout"), QStringLiteral("1"),
                    QStringLiteral("QT_QPA_PLATFORM=\"wayland;xcb\" '%1' --root 2> '%3'; echo $? > '%2'")
                        .arg(install.program(), exitFile, errorFile)});
    QVERIFY(swayidle.waitForStarted(5000));

    QVERIFY2(waitUntil([&] { return overlaySurfaces(compositor, kind, saverLog()) == 1; }, 20000),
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

QTEST_GUILESS_MAIN(TestSwayEndToEnd)
#include "tst_sway_e2e.moc"
