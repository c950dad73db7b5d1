#include "hues.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandcompositor.h"
#include "xserver.h"

#include <QTest>

namespace {
const QRgb red = qRgb(255, 0, 0);

// Weston nested in a private X server, so that xdotool's input reaches it.
struct NestedWeston
{
    explicit NestedWeston(int outputs)
        : x(XServer::Kind::Xvfb, QSize(640 * outputs, 480))
        , weston(WaylandCompositor::Kind::Weston, &x, outputs)
    {
    }

    bool start() { return x.start() && weston.start(); }
    QString error() const { return x.error() + weston.error(); }

    // Starts Velloran on Qt's Wayland platform.
    bool run(VelloranProcess &velloran, const VelloranInstall &install, const QStringList &arguments) const
    {
        QProcessEnvironment env = weston.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        velloran.setProcessEnvironment(env);
        velloran.start(install.program(), arguments);
        return velloran.waitForStarted(5000);
    }

    // Puts the pointer over Weston's first output, whose X window then gets
    // the keys (there is no X window manager), and presses key.
    void press(const QString &key) const
    {
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("320"), QStringLiteral("240"),
                                           QStringLiteral("key"), key});
    }

    XServer x;
    WaylandCompositor weston;
};

// Presses key until process ends, since the first key can arrive before
// the window it should reach has the keyboard.
bool pressUntilFinished(const NestedWeston &nested, VelloranProcess &process, const QString &key)
{
    return waitUntil(
        [&] {
            nested.press(key);
            return process.waitForFinished(500);
        },
        15000);
}
} // namespace

class TestWestonEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void saverCoversEveryOutput();
    void settingsDialogStores();
};

void TestWestonEndToEnd::saverCoversEveryOutput()
{
    NestedWeston nested(2);
    QVERIFY2(nested.start(), qPrintable(nested.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    // Red rain cannot be mistaken for anything Weston draws.
    install.writeIni("[General]\ncolor=#ff0000\n");

    VelloranProcess saver;
    QVERIFY(nested.run(saver, install, {QStringLiteral("/s")}));

    // Weston lays its outputs side by side; each shows rain.
    QImage shot;
    const bool lit = waitUntil(
        [&] {
            shot = nested.weston.screenshot();
            return shot.width() == 1280 && hues(shot.copy(0, 0, 640, 480)).contains(red)
                && hues(shot.copy(640, 0, 640, 480)).contains(red);
        },
        20000);
    QVERIFY2(lit, qPrintable(QStringLiteral("screenshot %1x%2, Velloran said: %3")
                                 .arg(shot.width())
                                 .arg(shot.height())
                                 .arg(QString::fromLocal8Bit(saver.errorOutput()))));
    QCOMPARE(saver.state(), QProcess::Running);

    QVERIFY(pressUntilFinished(nested, saver, QStringLiteral("a")));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    // A normal start on Wayland prints nothing.
    QCOMPARE(saver.errorOutput(), QByteArray());
}

void TestWestonEndToEnd::settingsDialogStores()
{
    NestedWeston nested(1);
    QVERIFY2(nested.start(), qPrintable(nested.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    install.writeIni("[General]\ncolor=red\nrainbow=false\n");

    VelloranProcess dialog;
    QVERIFY(nested.run(dialog, install, {QStringLiteral("/c")}));

    // The dialog is up once its live preview rains in the stored colour.
    QVERIFY2(waitUntil([&] { return hues(nested.weston.screenshot()).contains(red); }, 20000),
             dialog.errorOutput().constData());
    QCOMPARE(dialog.state(), QProcess::Running);

    // Closing it stores what it shows, the colour as loaded.
    QVERIFY(pressUntilFinished(nested, dialog, QStringLiteral("Escape")));
    QCOMPARE(dialog.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dialog.exitCode(), 0);
    QCOMPARE(install.readIni(), QByteArray("[General]\n"
                                           "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\0\\0\\0\\0\\0\\0)\n"
                                           "rainbow=false\n"));
}

QTEST_GUILESS_MAIN(TestWestonEndToEnd)
#include "tst_weston_e2e.moc"
