#include "adoptedchildren.h"
#include "debianpackage.h"
#include "foreignwindow.h"
#include "recordedexit.h"
#include "runningsavers.h"
#include "unprivileged.h"
#include "usersession.h"
#include "wait.h"
#include "xserver.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>


// Velloran as xsecurelock's saver module, as installed by the package:
// xsecurelock runs saver_* modules from its helper folder, and the package
// puts saver_velloran there.

namespace {
const QString installedProgram = QStringLiteral("/usr/bin/Velloran");
} // namespace

class TestXSecureLockEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lockAndEnd();
    void cleanupTestCase();

private:
    DebianPackage package;
};

void TestXSecureLockEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xsecurelock")).isEmpty())
        QSKIP("xsecurelock is not installed (scripts/deps.sh test installs it)");
    QString skip;
    QVERIFY2(package.buildAndInstall(&skip), qPrintable(package.error()));
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    // xsecurelock's helpers that outlive it come to this process, which ends them.
    QVERIFY(becomeSubreaper());
}

void TestXSecureLockEndToEnd::cleanupTestCase()
{
    endAdoptedChildren();
    QVERIFY2(package.removeIfInstalledHere(), qPrintable(package.error()));
}

void TestXSecureLockEndToEnd::lockAndEnd()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    UserSession session;
    QVERIFY(session.isValid());

    // The module runs Velloran through a recorder of its exit status.
    RecordedExit recorded(installedProgram);
    QVERIFY(recorded.isValid());
    QVERIFY(recorded.divert(QStringLiteral("/usr/libexec/xsecurelock/saver_velloran")));

    QProcessEnvironment env = session.environment(x);
    env.insert(QStringLiteral("XSECURELOCK_SAVER"), QStringLiteral("saver_velloran"));

    QProcess locker;
    locker.setProcessEnvironment(env);
    locker.setWorkingDirectory(session.home());
    locker.setProcessChannelMode(QProcess::MergedChannels);
    Unprivileged::start(locker, QStringLiteral("xsecurelock"));
    QVERIFY(locker.waitForStarted(5000));
    auto log = [&] { return locker.readAll(); };

    // Velloran runs inside the window xsecurelock made for it (in decimal),
    // and its rain fills the screen.
    QList<SaverProcess> saver;
    QVERIFY2(waitUntil(
                 [&] {
                     saver = runningSavers(installedProgram);
                     return saver.size() == 1 && !saver.first().screensaverWindow.isEmpty();
                 },
                 20000),
             log().constData());
    bool decimal = false;
    const quint32 hostWindow = saver.first().screensaverWindow.toUInt(&decimal, 10);
    QVERIFY2(decimal && hostWindow != 0, saver.first().screensaverWindow.constData());
    // The window lies under the composite overlay, beyond a search from the
    // root window: Velloran's is found among its children. Qt names its
    // class after the program, here the module.
    QVERIFY(waitUntil([&] {
        for (quint32 child : x.children(hostWindow)) {
            if (x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(child), QStringLiteral("WM_CLASS")})
                    .contains("\"saver_velloran\""))
                return true;
        }
        return false;
    }));
    const QRect area = clientArea(x, hostWindow);
    QCOMPARE(area, QRect(0, 0, 640, 480));
    QVERIFY(waitUntil([&] { return showsRain(x.screenshot(), area, Qt::white); }));

    // Ending the locker ends Velloran, cleanly. The bounds are far above what
    // a loaded machine takes.
    locker.terminate();
    QVERIFY(locker.waitForFinished(30000));
    QVERIFY2(waitUntil([&] { return runningSavers(installedProgram).isEmpty(); }, 60000), log().constData());
    QCOMPARE(recorded.waitForStatus(), QByteArray("exit 0"));
}

QTEST_GUILESS_MAIN(TestXSecureLockEndToEnd)
#include "tst_xsecurelock_e2e.moc"
