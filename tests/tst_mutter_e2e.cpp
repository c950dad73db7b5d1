#include "desktopcompositor.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "waylandtrace.h"

#include <QTest>

namespace {
// KEY_A of <linux/input-event-codes.h>.
const quint32 keyA = 30;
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

    VelloranProcess saver;
    QVERIFY(mutter.startSaver(saver, install.program(), {QStringLiteral("--root")}));

    // Mutter takes no screenshots without GNOME Shell: the rain is seen as
    // frames of each monitor's size, committed one after another.
    const WaylandTrace trace = mutter.framesOf(saver);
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

    QVERIFY2(mutter.pressUntilFinished(saver, keyA), qPrintable(mutter.error()));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(WaylandTrace(saver.errorOutput()).otherLines().join('\n'), QByteArray());
}

QTEST_GUILESS_MAIN(TestMutterEndToEnd)
#include "tst_mutter_e2e.moc"
