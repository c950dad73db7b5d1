#include "adoptedchildren.h"
#include "foreignwindow.h"
#include "recordedexit.h"
#include "runningsavers.h"
#include "unprivileged.h"
#include "velloraninstall.h"
#include "wait.h"
#include "xserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/types.h>

// Velloran under Debian's real xscreensaver daemon, as a user would add it:
// one line in the programs: list of ~/.xscreensaver.

// The daemon refuses to run savers as root: it runs as an ordinary user, the
// one running the test unless that is root.
class TestXScreenSaverEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void activateAndDeactivate();

private:
    bool prepareHome(QTemporaryDir &home, QTemporaryDir &runtime, const QString &program);
    QProcessEnvironment daemonEnvironment(const XServer &x, const QTemporaryDir &home,
                                          const QTemporaryDir &runtime) const;
    QByteArray command(const QProcessEnvironment &env, const QString &what) const;
};

void TestXScreenSaverEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xscreensaver")).isEmpty())
        QSKIP("xscreensaver is not installed (scripts/deps.sh test installs it)");
    QVERIFY2(!Unprivileged::name().isEmpty(), "no ordinary user to run the daemon as");
    // Anything the daemon leaves behind comes to this process, which ends it.
    QVERIFY(becomeSubreaper());
}

bool TestXScreenSaverEndToEnd::prepareHome(QTemporaryDir &home, QTemporaryDir &runtime, const QString &program)
{
    QFile settings(home.filePath(QStringLiteral(".xscreensaver")));
    if (!home.isValid() || !runtime.isValid() || !settings.open(QIODevice::WriteOnly))
        return false;
    // What a user writes to run Velloran alone, at once, without locking.
    settings.write("timeout:\t1:00:00\n"
                   "cycle:\t0:00:00\n"
                   "lock:\tFalse\n"
                   "fade:\tFalse\n"
                   "unfade:\tFalse\n"
                   "splash:\tFalse\n"
                   "dpmsEnabled:\tFalse\n"
                   "mode:\tone\n"
                   "selected:\t0\n"
                   "programs:\t\"Velloran\" " + program.toLocal8Bit() + " --root \\n\n");
    settings.close();
    for (const QString &path : {home.path(), settings.fileName(), runtime.path()})
        if (!Unprivileged::own(path))
            return false;
    return true;
}

QProcessEnvironment TestXScreenSaverEndToEnd::daemonEnvironment(const XServer &x, const QTemporaryDir &home,
                                                                const QTemporaryDir &runtime) const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // A login session's locale, UTF-8, without which Qt 6 prints a notice.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // In a sanitizer build, the checks and their suppressions reach the
    // Velloran the daemon runs.
    const QProcessEnvironment tests = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        if (tests.contains(variable))
            env.insert(variable, tests.value(variable));
    }
    return env;
}

QByteArray TestXScreenSaverEndToEnd::command(const QProcessEnvironment &env, const QString &what) const
{
    QProcess process;
    process.setProcessEnvironment(env);
    Unprivileged::start(process, QStringLiteral("xscreensaver-command"), {what});
    process.waitForFinished(15000);
    return process.readAll();
}

void TestXScreenSaverEndToEnd::activateAndDeactivate()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    QTemporaryDir home;
    QTemporaryDir runtime;
    // The daemon runs Velloran through a recorder of its exit status.
    RecordedExit recorded(install.program());
    QVERIFY(recorded.isValid());
    QVERIFY(prepareHome(home, runtime, recorded.script()));
    const QProcessEnvironment env = daemonEnvironment(x, home, runtime);

    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.setWorkingDirectory(home.path());
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    Unprivileged::start(daemon, QStringLiteral("xscreensaver"), {QStringLiteral("-no-splash"), QStringLiteral("-verbose")});
    QVERIFY(daemon.waitForStarted(5000));
    QByteArray log;
    auto readLog = [&] {
        log += daemon.readAll();
        return log;
    };
    // The daemon is ready once it answers with its state ("XScreenSaver
    // 6.06: screen non-blanked since ..."), rather than that none runs.
    QVERIFY2(waitUntil([&] { return command(env, QStringLiteral("-time")).contains(": screen "); }, 20000),
             readLog().constData());

    QElapsedTimer sinceActivation;
    const QByteArray activated = command(env, QStringLiteral("-activate"));
    QVERIFY2(activated.contains("blanking"), (activated + readLog()).constData());
    sinceActivation.start();

    // Velloran starts, draws inside the window xscreensaver gave it, and
    // rain shows on the screen.
    QSet<qint64> pids;
    QList<SaverProcess> saver;
    auto watch = [&] {
        saver = runningSavers(install.program());
        for (const SaverProcess &process : saver)
            pids.insert(process.pid);
    };
    // Right after the exec the process already shows Velloran as its program
    // while its environment is not readable yet: wait for both.
    QVERIFY2(waitUntil(
                 [&] {
                     watch();
                     return saver.size() == 1 && !saver.first().screensaverWindow.isEmpty();
                 },
                 20000),
             readLog().constData());
    const quint32 hostWindow = saver.first().screensaverWindow.toUInt(nullptr, 0);
    QVERIFY2(hostWindow != 0, saver.first().screensaverWindow.constData());
    QVERIFY(waitForEmbedded(x, hostWindow) != 0);
    // Rain: several white streaks inside the daemon's window, here the root.
    const QRect area = clientArea(x, hostWindow);
    QCOMPARE(area, QRect(0, 0, 640, 480));
    QVERIFY(waitUntil(
        [&] {
            watch();
            return showsRain(x.screenshot(), area, Qt::white);
        },
        10000));

    // xscreensaver ignores activity in the first 2 s after activating.
    QVERIFY(waitUntil(
        [&] {
            watch();
            return sinceActivation.elapsed() > 2500;
        },
        10000));
    QCOMPARE(pids.size(), 1);

    QElapsedTimer sinceDeactivation;
    const QByteArray deactivated = command(env, QStringLiteral("-deactivate"));
    QVERIFY2(deactivated.contains("deactivating"), (deactivated + readLog()).constData());
    sinceDeactivation.start();
    // How long it took is only reported: a loaded machine may take longer.
    // A saver that did not end on xscreensaver's SIGTERM fails the wait, or
    // the exit status checked below.
    QVERIFY2(waitUntil([&] { return runningSavers(install.program()).isEmpty(); }, 60000), readLog().constData());
    qInfo("Velloran ended %lld ms after -deactivate", sinceDeactivation.elapsed());

    // Its own status, whoever collected it.
    QCOMPARE(recorded.waitForStatus(), QByteArray("exit 0"));

    command(env, QStringLiteral("-exit"));
    QVERIFY(daemon.waitForFinished(10000));
    // Every line is the daemon's own, prefixed with its name or, in its
    // version banner, indented: nothing from Velloran, and no X error.
    for (const QByteArray &line : readLog().split('\n'))
        QVERIFY2(line.isEmpty() || line.startsWith("xscreensaver") || line.startsWith('\t'), line.constData());
    QVERIFY2(!log.contains("X Error") && !log.contains("BadWindow"), log.constData());
    QVERIFY2(!log.contains("abnormally"), log.constData());
    QCOMPARE(pids.size(), 1);
}

QTEST_GUILESS_MAIN(TestXScreenSaverEndToEnd)
#include "tst_xscreensaver_e2e.moc"
