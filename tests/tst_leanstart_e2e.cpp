#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
// Mesa's GL driver as the xcb platform's GL integration brings it in: the
// integration plug-in, the vendor library libGLX_mesa (or libEGL_mesa), a
// *_dri.so driver and the LLVM it links. libglvnd's small libGL, libGLX and
// libGLdispatch are linked by Qt Gui itself and always mapped.
const QRegularExpression glDriver(
    QStringLiteral("xcbglintegrations/|/lib(GLX|EGL)_[^/]*\\.so|_dri\\.so|/libLLVM[^/]*\\.so"));

// What an X11 start never uses: the layer-shell module, LayerShellQt, the
// toolkit's Wayland client and libwayland.
const QRegularExpression waylandLibrary(
    QStringLiteral("velloran-layershell|/libLayerShellQt[^/]*\\.so|/libQt[56]Wayland[^/]*\\.so|/libwayland-[^/]*\\.so"));

// The files a running process has mapped, each once.
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        const QString path = slash < 0 ? QString() : QString::fromLocal8Bit(line.mid(slash));
        if (!path.isEmpty() && !files.contains(path))
            files.append(path);
    }
    return files;
}
} // namespace

class TestLeanStartEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void glStaysOut_data();
    void glStaysOut();
    void environmentAfterStart_data();
    void environmentAfterStart();
};

void TestLeanStartEndToEnd::glStaysOut_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("userIntegration");
    QTest::addColumn<bool>("expectGl");

    const QStringList saver{QStringLiteral("/s")};
    QTest::newRow("saver") << saver << QByteArray() << false;
    QTest::newRow("configuration") << QStringList() << QByteArray() << false;
    QTest::newRow("preview") << QStringList{QStringLiteral("/p")} << QByteArray() << false;
    // The user's own choice wins. Qt 6 loads a GL integration only for a
    // window that draws with GL: there is none, whatever the user chose.
    QTest::newRow("saver, user chose xcb_glx") << saver << QByteArray("xcb_glx")
                                               << (QT_VERSION < QT_VERSION_CHECK(6, 0, 0));
}

// Runs each mode under the environment a user has, with or without a GL
// integration of their own, and reads what the process mapped once its window
// is up. Whatever the GL integration, nothing of Wayland is mapped on X11.
void TestLeanStartEndToEnd::glStaysOut()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, userIntegration);
    QFETCH(bool, expectGl);

    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());

    QProcess host;
    if (arguments == QStringList{QStringLiteral("/p")}) {
        host.setProcessEnvironment(x.environment());
        host.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("152x112+40+30")});
        const QList<quint32> hosts = x.waitForWindows(QStringLiteral("xlogo"), 1);
        QVERIFY(!hosts.isEmpty());
        arguments << QString::number(hosts.first());
    }

    QProcessEnvironment env = x.environment();
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    if (!userIntegration.isEmpty())
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QString::fromLatin1(userIntegration));
    VelloranProcess velloran;
    velloran.setProcessEnvironment(env);
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForStarted(5000));
    // The integration is chosen while the toolkit starts, before any window.
    QVERIFY2(!x.waitForWindows(QStringLiteral("Velloran"), 1, 30000).isEmpty(),
             velloran.errorOutput().constData());
    QCOMPARE(velloran.state(), QProcess::Running);

    const QStringList files = mappedFiles(velloran.processId());
    QVERIFY(!files.isEmpty());
    const QStringList gl = files.filter(glDriver);
    if (expectGl)
        QVERIFY2(!gl.filter(QStringLiteral("/libqxcb-glx-integration.so")).isEmpty(),
                 qPrintable(gl.join(QLatin1Char(' '))));
    else
        QVERIFY2(gl.isEmpty(), qPrintable(gl.join(QLatin1Char(' '))));
    const QStringList wayland = files.filter(waylandLibrary);
    QVERIFY2(wayland.isEmpty(), qPrintable(wayland.join(QLatin1Char(' '))));

    velloran.kill();
    velloran.waitForFinished(5000);
    host.kill();
    host.waitForFinished(5000);
}

void TestLeanStartEndToEnd::environmentAfterStart_data()
{
    QTest::addColumn<bool>("userSet");
    QTest::addColumn<QByteArray>("userValue");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unset") << false << QByteArray() << QByteArray("unset");
    QTest::newRow("empty") << true << QByteArray() << QByteArray("set:");
    QTest::newRow("xcb_glx") << true << QByteArray("xcb_glx") << QByteArray("set:xcb_glx");
    QTest::newRow("xcb_egl") << true << QByteArray("xcb_egl") << QByteArray("set:xcb_egl");
}

// What the process holds once it runs is what it passes on, for instance to
// the browser a link in the settings dialog opens: the user's own setting.
void TestLeanStartEndToEnd::environmentAfterStart()
{
    QFETCH(bool, userSet);
    QFETCH(QByteArray, userValue);
    QFETCH(QByteArray, expected);

    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    if (userSet)
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QString::fromLatin1(userValue));
    VelloranProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(LEANSTART_PROBE), QStringList());
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput().trimmed(), expected);
}

QTEST_GUILESS_MAIN(TestLeanStartEndToEnd)
#include "tst_leanstart_e2e.moc"
