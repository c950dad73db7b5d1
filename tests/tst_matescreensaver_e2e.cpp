#include "adoptedchildren.h"
#include "debianpackage.h"
#include "foreignwindow.h"
#include "recordedexit.h"
#include "runningsavers.h"
#include "unprivileged.h"
#include "usersession.h"
#include "wait.h"
#include "xserver.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

// Velloran under Debian's real mate-screensaver, as installed by the package:
// the host lists it from its screensavers/ desktop entry and runs the entry's
// Exec only from the folders where it looks for saver programs.

namespace {
const QString installedProgram = QStringLiteral("/usr/bin/Velloran");
} // namespace

class TestMateScreensaverEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void activateAndDeactivate();
    void cleanupTestCase();

private:
    QByteArray command(const QString &what) const;

    DebianPackage package;
    QProcessEnvironment env;
};

void TestMateScreensaverEndToEnd::initTestCase()
{
    for (const char *tool : {"mate-screensaver", "mate-screensaver-command", "gsettings", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/deps.sh test installs it)").arg(tool)));
    }
    QString skip;
    QVERIFY2(package.buildAndInstall(&skip), qPrintable(package.error()));
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QVERIFY(becomeSubreaper());
}

void TestMateScreensaverEndToEnd::cleanupTestCase()
{
    endAdoptedChildren();
    QVERIFY2(package.removeIfInstalledHere(), qPrintable(package.error()));
}

QByteArray TestMateScreensaverEndToEnd::command(const QString &what) const
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    Unprivileged::start(process, QStringLiteral("mate-screensaver-command"), {what});
    process.waitForFinished(15000);
    return process.readAll();
}

void TestMateScreensaverEndToEnd::activateAndDeactivate()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    UserSession session;
    QVERIFY(session.isValid());

    env = session.environment(x);
    // MATE requires the entry's program in its saver folder, then runs it
    // from PATH: the first Velloran there runs the installed one through a
    // recorder of its exit status.
    RecordedExit recorded(installedProgram);
    QVERIFY(recorded.isValid());
    env.insert(QStringLiteral("PATH"),
               QFileInfo(recorded.script()).absolutePath() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("MATE"));
    // Settings in a file under HOME rather than in dconf, which needs a bus
    // of its own; no accessibility bus either.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // No locale: Qt 6 reminds of it in the saver's output, as Qt 5 reminds
    // of XDG_RUNTIME_DIR, which shows the log holds that output (below).
    env.remove(QStringLiteral("LANG"));

    // Velloran's theme alone, shown at once on request, without locking.
    const QList<QStringList> settings{{QStringLiteral("mode"), QStringLiteral("single")},
                                      {QStringLiteral("themes"), QStringLiteral("['screensavers-velloran']")},
                                      {QStringLiteral("lock-enabled"), QStringLiteral("false")},
                                      {QStringLiteral("idle-activation-enabled"), QStringLiteral("false")}};
    for (const QStringList &setting : settings) {
        QProcess gsettings;
        gsettings.setProcessEnvironment(env);
        gsettings.setProcessChannelMode(QProcess::MergedChannels);
        Unprivileged::start(gsettings, QStringLiteral("gsettings"),
                            QStringList{QStringLiteral("set"), QStringLiteral("org.mate.screensaver")} + setting);
        QVERIFY(gsettings.waitForFinished(15000));
        QVERIFY2(gsettings.exitCode() == 0, gsettings.readAll().constData());
    }

    // The daemon in a session bus of its own; the bus address is written
    // down for mate-screensaver-command.
    const QString busFile = session.home() + QStringLiteral("/bus");
    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.setWorkingDirectory(session.home());
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    Unprivileged::start(daemon, QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\" && "
                                        "exec mate-screensaver --no-daemon --debug"),
                         busFile});
    QVERIFY(daemon.waitForStarted(5000));
    QByteArray log;
    auto readLog = [&] {
        log += daemon.readAll();
        return log;
    };
    QByteArray bus;
    QVERIFY2(waitUntil([&] {
                 QFile file(busFile);
                 return file.open(QIODevice::ReadOnly) && (bus = file.readAll().trimmed()).startsWith("unix:");
             }),
             readLog().constData());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus));
    QVERIFY2(waitUntil([&] { return command(QStringLiteral("--query")).contains("is inactive"); }, 20000),
             readLog().constData());

    command(QStringLiteral("--activate"));
    // MATE found the entry's program, started it with its window in
    // XSCREENSAVER_WINDOW, and Velloran's rain covers that window.
    QList<SaverProcess> saver;
    QVERIFY2(waitUntil(
                 [&] {
                     saver = runningSavers(installedProgram);
                     return saver.size() == 1 && !saver.first().screensaverWindow.isEmpty();
                 },
                 20000),
             readLog().constData());
    QVERIFY2(readLog().contains("Setting command for job: 'Velloran --root'"), log.constData());
    const quint32 hostWindow = saver.first().screensaverWindow.toUInt(nullptr, 0);
    QVERIFY2(hostWindow != 0, saver.first().screensaverWindow.constData());
    QVERIFY(waitForEmbedded(x, hostWindow) != 0);
    const QRect area = clientArea(x, hostWindow);
    QCOMPARE(area, QRect(0, 0, 640, 480));
    QVERIFY(waitUntil([&] { return showsRain(x.screenshot(), area, Qt::white); }));

    command(QStringLiteral("--deactivate"));
    QVERIFY2(waitUntil([&] { return runningSavers(installedProgram).isEmpty(); }, 60000), readLog().constData());
    QCOMPARE(recorded.waitForStatus(), QByteArray("exit 0"));

    command(QStringLiteral("--exit"));
    QVERIFY(daemon.waitForFinished(15000));
    // MATE passes on what its saver prints, in its debug log. It runs the
    // saver without XDG_RUNTIME_DIR, of which Qt 5 reminds, and here without
    // a locale, of which Qt 6 reminds (its notice is several lines); beyond
    // that, Velloran printed nothing. The reminder shows the log does hold
    // the saver's output.
    const QList<QByteArray> reminders{"XDG_RUNTIME_DIR not set", "Detected locale", "Qt depends on a UTF-8 locale",
                                      "If this causes problems", "for more information"};
    int outputLines = 0;
    for (const QByteArray &line : readLog().split('\n')) {
        if (line.contains("command output:")) {
            ++outputLines;
            QVERIFY2(std::any_of(reminders.begin(), reminders.end(),
                                 [&](const QByteArray &reminder) { return line.contains(reminder); }),
                     line.constData());
        }
    }
    QVERIFY2(outputLines > 0, log.constData());
    QVERIFY2(!log.contains("No command set for job"), log.constData());
}

QTEST_GUILESS_MAIN(TestMateScreensaverEndToEnd)
#include "tst_matescreensaver_e2e.moc"
