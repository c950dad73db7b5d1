#include "desktopcompositor.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandtrace.h"

#include <QTest>

namespace {
// KEY_A of <linux/input-event-codes.h>.
const quint32 keyA = 30;

// Keys go on until the process ends: the first may come before a window
// has the keyboard.
bool pressUntilFinished(DesktopCompositor &mutter, VelloranProcess &process)
{
    return waitUntil(
        [&] {
            mutter.pressKey(keyA);
            return process.waitForFinished(300) || process.state() == QProcess::NotRunning;
        },
        15000);
}
} // namespace

class TestMutterEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void saverCoversEveryMonitor();
};

// GNOME's compositor offers no layer shell: the saver is a full-screen
// window on each monitor, drawn by its timer, and ends on a key. Monitors
// of two sizes show that each window fills its own.
void TestMutterEndToEnd::saverCoversEveryMonitor()
{
    DesktopCompositor mutter(DesktopCompositor::Kind::Mutter, {QSize(1280, 720), QSize(640, 480)});
    QVERIFY2(mutter.start(), qPrintable(mutter.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=#ff0000\n");

    // As an idle daemon's command would start it (QT_QPA_PLATFORM set, no
    // session type), logging its Wayland requests and events.
    QProcessEnvironment env = mutter.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland;xcb"));
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    VelloranProcess saver;
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("--root")});
    QVERIFY(saver.waitForStarted(5000));

    // Mutter takes no screenshots without GNOME Shell: the rain is seen as
    // frames of each monitor's size, committed one after another.
    waitUntil(
        [&] {
            const WaylandTrace trace(saver.errorOutput());
            const QList<quint32> outputs = trace.outputs().keys();
            return outputs.size() == 2 && std::all_of(outputs.begin(), outputs.end(), [&](quint32 output) {
                       return trace.framesCovering(output).size() >= WaylandTrace::animated;
                   });
        },
        30000);
    const WaylandTrace trace(saver.errorOutput());
    QCOMPARE(trace.outputs().values(), (QList<QSize>{QSize(1280, 720), QSize(640, 480)}));
    for (quint32 output : trace.outputs().keys())
        QVERIFY(trace.animates(output));
    // One full-screen window per monitor, each asked for on its own.
    QList<QByteArray> fullScreen = trace.requests("xdg_toplevel", "set_fullscreen");
    std::sort(fullScreen.begin(), fullScreen.end());
    fullScreen.erase(std::unique(fullScreen.begin(), fullScreen.end()), fullScreen.end());
    QList<QByteArray> expected;
    for (quint32 output : trace.outputs().keys())
        expected << QByteArray("wl_output@") + QByteArray::number(output);
    QCOMPARE(fullScreen, expected);
    QCOMPARE(trace.requests("xdg_wm_base", "get_xdg_surface").size(), 2);

    QVERIFY2(pressUntilFinished(mutter, saver), qPrintable(mutter.error()));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(WaylandTrace(saver.errorOutput()).otherLines().join('\n'), QByteArray());
}

QTEST_GUILESS_MAIN(TestMutterEndToEnd)
#include "tst_mutter_e2e.moc"
