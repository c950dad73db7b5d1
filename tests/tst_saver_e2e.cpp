#include "hues.h"
#include "preload.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {
const QString windowClass = QStringLiteral("Velloran");

// The window that has the keyboard focus, or 0.
quint32 focusedWindow(const XServer &x)
{
    return x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toUInt();
}

// Whether the saver can take input: one of its windows has the keyboard
// focus and its first drops are on the screen.
bool waitUntilReady(const XServer &x)
{
    return waitUntil(
        [&] {
            return x.findWindows(windowClass).contains(focusedWindow(x)) && !hues(x.screenshot()).isEmpty();
        },
        30000);
}

// Waits until the screen has shown two frames drawn after this call, or the
// saver has ended: either way its loop has gone round since, and it has
// taken the input sent before.
bool waitForNextFrame(const XServer &x, QProcess &saver)
{
    QImage last = x.screenshot();
    for (int frame = 0; frame < 2; ++frame) {
        const QImage before = last;
        if (!waitUntil([&] { return saver.state() != QProcess::Running || (last = x.screenshot()) != before; }))
            return false;
    }
    return true;
}
} // namespace

class TestSaverEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void windowPerScreen();
    void inputEndsSaver_data();
    void inputEndsSaver();
    void inputThatDoesNotEnd();
    void stuckTeardownStillEnds();
    void drawsStoredColour_data();
    void drawsStoredColour();
    void cursorIsBlank();

private:
    bool startSaver(XServer &x, VelloranInstall &install, VelloranProcess &saver, int windows = 1);
};

bool TestSaverEndToEnd::startSaver(XServer &x, VelloranInstall &install, VelloranProcess &saver, int windows)
{
    if (!install.isValid())
        return false;
    saver.setProcessEnvironment(x.environment());
    saver.start(install.program(), {QStringLiteral("/s")});
    if (!saver.waitForStarted(5000))
        return false;
    // Generous: a loaded machine can take a while to map a window.
    if (x.waitForWindows(windowClass, windows, 30000).size() >= windows)
        return true;
    qWarning("saver %s, stderr: %s", saver.state() == QProcess::Running ? "still running" : "ended",
             saver.errorOutput().constData());
    return false;
}

void TestSaverEndToEnd::windowPerScreen()
{
    XServer x(XServer::Kind::Xvnc, QSize(1600, 900));
    QVERIFY2(x.start(), qPrintable(x.error()));
    const QList<QRect> screens{QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
    QVERIFY(x.setScreens(screens));

    VelloranInstall install;
    VelloranProcess saver;
    QVERIFY(startSaver(x, install, saver, 2));
    const QList<quint32> windows = x.findWindows(windowClass);
    QCOMPARE(windows.size(), 2);
    QList<QRect> geometries;
    for (quint32 window : windows)
        geometries.append(x.geometry(window));
    std::sort(geometries.begin(), geometries.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    QCOMPARE(geometries, screens);

    // A key in one window ends the whole saver.
    QVERIFY2(waitUntilReady(x), "the saver never took the focus and drew");
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY(saver.waitForFinished(5000));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(x.findWindows(windowClass).isEmpty());
}

void TestSaverEndToEnd::inputEndsSaver_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::newRow("key") << QStringList{QStringLiteral("key"), QStringLiteral("a")};
    QTest::newRow("shift") << QStringList{QStringLiteral("key"), QStringLiteral("Shift_L")};
    QTest::newRow("left click") << QStringList{QStringLiteral("click"), QStringLiteral("1")};
    QTest::newRow("right click") << QStringList{QStringLiteral("click"), QStringLiteral("3")};
    QTest::newRow("middle click") << QStringList{QStringLiteral("click"), QStringLiteral("2")};
}

void TestSaverEndToEnd::inputEndsSaver()
{
    QFETCH(QStringList, input);
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    VelloranProcess saver;
    QVERIFY(startSaver(x, install, saver));
    const QList<quint32> windows = x.findWindows(windowClass);
    QCOMPARE(x.geometry(windows.first()), QRect(0, 0, 1024, 768));
    QVERIFY2(waitUntilReady(x), "the saver never took the focus and drew");
    QCOMPARE(saver.state(), QProcess::Running);

    x.tool(QStringLiteral("xdotool"), input);
    QVERIFY(saver.waitForFinished(5000));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saver.errorOutput(), QByteArray());
}

// A teardown that never finishes once the loop is over (here the X
// connection's close, in the field Qt's Wayland client) ends within a few
// seconds all the same, with the loop's 0, rather than leave a frozen saver
// on the screen.
void TestSaverEndToEnd::stuckTeardownStillEnds()
{
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    VelloranProcess saver;
    QProcessEnvironment env = x.environment();
    preload(env, QStringLiteral(STUCK_TEARDOWN));
    saver.setProcessEnvironment(env);
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));
    QVERIFY2(waitUntilReady(x), saver.errorOutput().constData());

    QElapsedTimer sinceKey;
    sinceKey.start();
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")});
    QVERIFY2(saver.waitForFinished(30000), "the saver hung in its teardown");
    qInfo("ended %lld ms after the key", sinceKey.elapsed());
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saver.errorOutput(), QByteArray());
}

void TestSaverEndToEnd::inputThatDoesNotEnd()
{
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    VelloranProcess saver;
    // A key and a button already held when the saver starts: letting them go
    // is no new input.
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Shift_L")});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
    QVERIFY(startSaver(x, install, saver));
    // Let go only once the saver takes input, or the test would prove nothing.
    QVERIFY2(waitUntilReady(x), "the saver never took the focus and drew");
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Shift_L")});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(waitForNextFrame(x, saver));

    // The wheel alone ends nothing.
    for (const char *button : {"4", "5", "4"})
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::fromLatin1(button)});
    QVERIFY(waitForNextFrame(x, saver));
    QCOMPARE(saver.state(), QProcess::Running);

    // Moves, one at a time, each taken before the next is sent so that the
    // toolkit cannot fold them into one, until the saver ends: the first
    // eleven are absorbed, the twelfth ends it.
    int moves = 0;
    while (saver.state() == QProcess::Running && moves < 40) {
        ++moves;
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                           QString::number(100 + 10 * moves), QString::number(100 + 7 * moves)});
        QVERIFY(waitForNextFrame(x, saver));
    }
    // waitForFinished() is false for a process already seen to end.
    QVERIFY(saver.state() == QProcess::NotRunning || saver.waitForFinished(5000));
    QCOMPARE(moves, 12);
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
}

void TestSaverEndToEnd::drawsStoredColour_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QRgb>("hue");
    QTest::newRow("no file: white") << QByteArray() << qRgb(255, 255, 255);
    QTest::newRow("red") << QByteArray("[General]\ncolor=red\n") << qRgb(255, 0, 0);
    QTest::newRow("#00ff00") << QByteArray("[General]\ncolor=#00ff00\nrainbow=false\n") << qRgb(0, 255, 0);
    QTest::newRow("#12345: black") << QByteArray("[General]\ncolor=#12345\n") << qRgb(0, 0, 0);
}

void TestSaverEndToEnd::drawsStoredColour()
{
    QFETCH(QByteArray, ini);
    QFETCH(QRgb, hue);
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    if (!ini.isNull())
        install.writeIni(ini);
    VelloranProcess saver;
    QVERIFY(startSaver(x, install, saver));

    // Drops start above the top edge; wait until some have fallen in.
    QSet<QRgb> seen;
    const bool lit = waitUntil(
        [&] {
            seen = hues(x.screenshot());
            return seen.size() > 0;
        },
        4000);
    if (hue == qRgb(0, 0, 0)) {
        QVERIFY(!lit);
    } else {
        QVERIFY(lit);
        QCOMPARE(seen, QSet<QRgb>{hue});
    }
    QCOMPARE(saver.state(), QProcess::Running);
    saver.kill();
    saver.waitForFinished(3000);
    // Saver mode only reads the settings.
    // Null when there was none: an empty file left behind is a fault too.
    QCOMPARE(install.readIni().isNull(), ini.isNull());
    QCOMPARE(install.readIni(), ini);
}

void TestSaverEndToEnd::cursorIsBlank()
{
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    // The bare server shows its default cursor, so the check can tell.
    QVERIFY(!x.cursorIsBlank());
    VelloranInstall install;
    VelloranProcess saver;
    QVERIFY(startSaver(x, install, saver));
    QVERIFY(waitUntil([&] { return x.cursorIsBlank(); }, 5000));
    saver.kill();
    saver.waitForFinished(3000);
}

QTEST_GUILESS_MAIN(TestSaverEndToEnd)
#include "tst_saver_e2e.moc"
