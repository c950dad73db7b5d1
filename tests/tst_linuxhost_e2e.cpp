/*
 * Launches the real program with the command lines and environments a screen saver host would give
 * it, and checks its windows, pixels, output and exit. Data rows carry placeholders instead of
 * window ids, because an id exists only once the test's own X server runs; startFor fills them in
 * just before the launch. The tests that name a window go through startFor and finish with
 * expectCleanExit. Those about a missing display build on withoutDisplay, so that nothing of the
 * session running the tests leaks in, and launch the program themselves.
 */
#include "cleanexit.h"
#include "foreignwindow.h"
#include "signalmask.h"
#include "velloraninstall.h"
#include "wait.h"
#include "xserver.h"

#include <QProcess>
#include <QTest>

#include <csignal>

// The command line and environment of Linux hosts, run for real: a foreign
// window named in hex or decimal, the root window, and what happens before
// the toolkit starts (help, version, no display).
class TestLinuxHostEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void drawsInForeignWindow_data();
    void drawsInForeignWindow();
    void rootWindowIsSaverMode_data();
    void rootWindowIsSaverMode();
    void goneWindowEndsAtOnce_data();
    void goneWindowEndsAtOnce();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void noDisplayIsOneLine_data();
    void noDisplayIsOneLine();
    void otherPlatformNeedsNoDisplay();
};

namespace {
QString hex(quint32 id)
{
    // The upper-casing is there for the digits but also hits the prefix, which is then put back:
    // 0x2a00001 becomes 0X2A00001 and finally 0x2A00001.
    return QStringLiteral("0x%1").arg(id, 0, 16).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

// Replaces %hex and %dec in arguments and in the variable by the window's id.
QString withId(QString text, quint32 id)
{
    // Text without a placeholder comes back unchanged, so fixed arguments such as --root can pass
    // through here too.
    return text.replace(QLatin1String("%hex"), hex(id)).replace(QLatin1String("%dec"), decimal(id));
}

// Starts Velloran on x with arguments and, unless variable is null, with
// XSCREENSAVER_WINDOW = variable, %hex and %dec standing for window.
bool startFor(VelloranProcess &velloran, const VelloranInstall &install, const XServer &x, QStringList arguments,
              const QString &variable, quint32 window)
{
    for (QString &argument : arguments)
        argument = withId(argument, window);
    QProcessEnvironment env = x.environment();
    // Tests for null, not for empty: an empty string that is not null would still set the
    // variable, to an empty value.
    if (!variable.isNull())
        env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), withId(variable, window));
    // Reported through the return value, because QVERIFY needs a function that returns void.
    // Callers therefore wrap the whole call in QVERIFY and need no check of install themselves.
    if (!install.isValid())
        return false;
    velloran.setProcessEnvironment(env);
    velloran.start(install.program(), arguments);
    // True means only that the process runs. Its window may still be missing, so callers wait for
    // that on their own.
    return velloran.waitForStarted(5000);
}

// Keeps the rest of the test's own environment, such as PATH, and removes what could supply a
// display, choose a platform or name a window. Tests add back the one variable they are about.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XSCREENSAVER_WINDOW"})
        env.remove(QString::fromLatin1(name));
    return env;
}
} // namespace

void TestLinuxHostEndToEnd::drawsInForeignWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    // XSCREENSAVER_WINDOW, or null to leave it unset.
    QTest::addColumn<QString>("variable");

    // A default-constructed QString is null, which startFor takes as leaving XSCREENSAVER_WINDOW
    // out.
    const QString unset;
    QTest::newRow("--window-id hex") << QStringList{"--window-id", "%hex"} << unset;
    QTest::newRow("--window-id decimal") << QStringList{"--window-id", "%dec"} << unset;
    QTest::newRow("-window-id decimal") << QStringList{"-window-id", "%dec"} << unset;
    QTest::newRow("XSCREENSAVER_WINDOW hex, --root") << QStringList{"--root"} << "%hex";
    QTest::newRow("XSCREENSAVER_WINDOW decimal, no argument") << QStringList() << "%dec";
}

void TestLinuxHostEndToEnd::drawsInForeignWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    Host host;
    QVERIFY(host.start(x));

    VelloranInstall install;
    VelloranProcess velloran;
    QVERIFY(startFor(velloran, install, x, arguments, variable, host.id));

    const quint32 window = waitForEmbedded(x, host.id);
    QVERIFY(window != 0);
    const QRect area = clientArea(x, host.id);
    QCOMPARE(clientArea(x, window), area);
    LitCount lit;
    // lit keeps the count of the last poll, so the check of lit.outside below judges the same
    // screenshot in which light was first seen inside the host's area.
    QVERIFY(waitUntil(
        [&] {
            lit = countLit(x.screenshot(), area);
            return lit.inside > 0;
        },
        8000));
    QCOMPARE(lit.outside, 0);
    // Only the embedded window: no settings dialog, no full-screen window.
    QCOMPARE(x.findWindows(previewClass), QList<quint32>{window});

    // The program gets no signal and no input here: the host's window disappearing from the screen
    // has to be enough to end it within exitBoundMs.
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), decimal(host.id)});
    expectCleanExit(velloran, exitBoundMs);
}

// The root window's id is a valid window id, but it has to lead to saver mode instead of
// embedding, whether it comes from the option or from the variable.
void TestLinuxHostEndToEnd::rootWindowIsSaverMode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");
    QTest::newRow("--window-id root, hex") << QStringList{"--window-id", "%hex"} << QString();
    QTest::newRow("XSCREENSAVER_WINDOW root, decimal") << QStringList{"-root"} << "%dec";
}

void TestLinuxHostEndToEnd::rootWindowIsSaverMode()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    const QSize screen(640, 480);
    XServer x(XServer::Kind::Xvfb, screen);
    QVERIFY2(x.start(), qPrintable(x.error()));
    const quint32 root = rootWindow(x);
    QVERIFY(root != 0);

    VelloranInstall install;
    VelloranProcess velloran;
    QVERIFY(startFor(velloran, install, x, arguments, variable, root));

    // A full-screen window of its own, as /s makes, that input ends.
    const QList<quint32> windows = x.waitForWindows(previewClass, 1, 30000);
    QCOMPARE(windows.size(), 1);
    // The window can be found before it has its final geometry, so its size is polled instead of
    // compared once.
    QVERIFY(waitUntil([&] { return x.geometry(windows.first()) == QRect(QPoint(0, 0), screen); }));
    QVERIFY(waitUntil([&] { return showsRain(x.screenshot(), QRect(QPoint(0, 0), screen), Qt::white); }, 8000));
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    expectCleanExit(velloran, exitBoundMs);
}

void TestLinuxHostEndToEnd::goneWindowEndsAtOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");
    QTest::newRow("--window-id of no window") << QStringList{"--window-id", "%hex"} << QString();
    QTest::newRow("stale XSCREENSAVER_WINDOW, --root") << QStringList{"--root"} << "%hex";
    QTest::newRow("stale XSCREENSAVER_WINDOW, no argument") << QStringList() << "%dec";
}

void TestLinuxHostEndToEnd::goneWindowEndsAtOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    // The id of a host that has gone, as a host that ended leaves it behind.
    Host host;
    QVERIFY(host.start(x));
    // Copied while the host still runs, since the id is needed after the process is gone.
    const quint32 gone = host.id;
    host.kill();
    // The X server removes a client's windows a little after the kill. Without this wait the
    // program could start early enough to find the window still there, and the row would test
    // embedding instead.
    QVERIFY(waitUntil([&] { return x.findWindows(hostClass).isEmpty(); }));

    VelloranInstall install;
    VelloranProcess velloran;
    QVERIFY(startFor(velloran, install, x, arguments, variable, gone));
    expectCleanExit(velloran, exitBoundMs);
    QCOMPARE(velloran.readAllStandardOutput(), QByteArray());
    // Nothing shown instead: no full-screen window, no settings dialog.
    QVERIFY(x.findWindows(previewClass).isEmpty());
    QVERIFY(x.findWindowsTitled(QStringLiteral("Settings")).isEmpty());
}

void TestLinuxHostEndToEnd::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    // Fragments that must each occur somewhere in the help text; their order and the wording
    // around them are free.
    const QStringList usage{"/s", "/p HWND", "/c", "--root", "--end-on-focus-loss", "-window-id ID", "--window-id ID", "-window-id=ID",
                            "--window-id=ID", "XSCREENSAVER_WINDOW",
                            "--help", "--version", "velloran-idle --enable"};
    QTest::newRow("--help") << QStringList{"--help"} << usage;
    QTest::newRow("-h") << QStringList{"-h"} << usage;
    // Help wins even when an argument for saver mode comes before it.
    QTest::newRow("--root --help") << QStringList{"--root", "--help"} << usage;
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringList{QStringLiteral("Velloran " VELLORAN_PROJECT_VERSION "\n")};
}

void TestLinuxHostEndToEnd::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    VelloranInstall install;
    QVERIFY(install.isValid());
    VelloranProcess velloran;
    velloran.setProcessEnvironment(withoutDisplay());
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForFinished(10000));
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 0);
    // Also shows that the missing display went unmentioned: a complaint about it on standard error
    // would fail the test.
    QCOMPARE(velloran.errorOutput(), QByteArray());
    const QString out = QString::fromLocal8Bit(velloran.readAllStandardOutput());
    // The size of the list picks the comparison. One entry is the complete output, as with the
    // version line including its newline; several entries are fragments to look for. A help row
    // with a single fragment would thus be compared in full and fail.
    if (expected.size() == 1) {
        QCOMPARE(out, expected.first());
    } else {
        for (const QString &part : expected)
            QVERIFY2(out.contains(part), qPrintable(part + QStringLiteral(" missing from:\n") + out));
    }
}

void TestLinuxHostEndToEnd::noDisplayIsOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // DISPLAY, or null to leave it unset.
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("message");

    const QString notSet = QStringLiteral("Velloran: DISPLAY is not set, so there is no X display to draw on.\n");
    const QString cannotOpen = QStringLiteral("Velloran: cannot open the X display \":4321\".\n");
    QTest::newRow("/s, DISPLAY unset") << QStringList{"/s"} << QString() << notSet;
    QTest::newRow("no argument, DISPLAY unset") << QStringList() << QString() << notSet;
    // The empty literal gives a string that is empty but not null, so DISPLAY is set to nothing
    // here. The program must treat that like an unset variable.
    QTest::newRow("--root, DISPLAY empty") << QStringList{"--root"} << "" << notSet;
    QTest::newRow("/s, no server on DISPLAY") << QStringList{"/s"} << ":4321" << cannotOpen;
    // Window 5 is never looked up: the display fails first, so the message is about the display
    // and not about the window.
    QTest::newRow("/p 5, no server on DISPLAY") << QStringList{"/p", "5"} << ":4321" << cannotOpen;
    QTest::newRow("-platform xcb, DISPLAY unset") << QStringList{"-platform", "xcb", "/s"} << QString() << notSet;
    // -display wins over DISPLAY, as the toolkit has it.
    QTest::newRow("-display without server") << QStringList{"-display", ":4321", "/s"} << "%live" << cannotOpen;
}

void TestLinuxHostEndToEnd::noDisplayIsOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, message);
    // A live server for the row that names one in DISPLAY.
    XServer x(XServer::Kind::Xvfb, QSize(320, 240));
    QProcessEnvironment env = withoutDisplay();
    // Only this row starts the server; in the others x stays an idle object. DISPLAY then names a
    // server that works, so the expected failure on :4321 can come only from the -display
    // argument.
    if (display == QLatin1String("%live")) {
        QVERIFY2(x.start(), qPrintable(x.error()));
        display = x.display();
    }
    // No server may listen on the display the rows name.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/.X11-unix/X4321")));
    // Null leaves DISPLAY unset, while the empty row passes this test and sets it.
    if (!display.isNull())
        env.insert(QStringLiteral("DISPLAY"), display);

    VelloranInstall install;
    QVERIFY(install.isValid());
    VelloranProcess velloran;
    velloran.setProcessEnvironment(env);
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForFinished(10000));
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 1);
    // Compared in full, so a further line from the toolkit would fail the row as surely as a wrong
    // message.
    QCOMPARE(QString::fromLocal8Bit(velloran.errorOutput()), message);
    QCOMPARE(velloran.readAllStandardOutput(), QByteArray());
}

void TestLinuxHostEndToEnd::otherPlatformNeedsNoDisplay()
{
    // A platform the user chose runs without any X display: saver mode on
    // the toolkit's offscreen screen, until a signal ends it.
    for (const QStringList &choice : {QStringList{"-platform", "offscreen"}, QStringList()}) {
        // The first pass names the platform on the command line. The second has an empty choice,
        // so the variable names it instead and /s is the only argument.
        QProcessEnvironment env = withoutDisplay();
        if (choice.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        VelloranInstall install;
        QVERIFY(install.isValid());
        VelloranProcess velloran;
        velloran.setProcessEnvironment(env);
        velloran.start(install.program(), choice + QStringList{"/s"});
        QVERIFY(velloran.waitForStarted(5000));
        // Past the display check and the toolkit's start.
        QVERIFY2(waitUntilCatches(velloran, SIGTERM), velloran.errorOutput().constData());
        ::kill(pid_t(velloran.processId()), SIGTERM);
        QVERIFY(velloran.waitForFinished(5000));
        // Holds because SIGTERM was sent only after the program had begun to catch it. Earlier,
        // the signal's default action would have ended the process, and Qt would report CrashExit.
        QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velloran.exitCode(), 0);
    }
}

// The test process itself needs no display, only a core application; the programs it starts get
// their displays from the servers above.
QTEST_GUILESS_MAIN(TestLinuxHostEndToEnd)
#include "tst_linuxhost_e2e.moc"
