// The settings file from the outside: the modes that only read leave every
// file alone, a stored choice is what later starts read, and root's dialog
// writes no system folder.
#include "filebytes.h"
#include "folderwatch.h"
#include "foreignwindow.h"
#include "signalmask.h"
#include "hues.h"
#include "unprivileged.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
const QRgb white = qRgb(255, 255, 255);
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);

const QByteArray defaultIni("[General]\n"
                            "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                            "rainbow=false\n");

// Whether rain in this one colour, and no other, shows in area.
bool showsOnly(const XServer &x, const QRect &area, QRgb colour)
{
    QSet<QRgb> seen;
    return waitUntil(
        [&] {
            seen = hues(x.screenshot().copy(area));
            return seen == QSet<QRgb>{colour};
        },
        15000);
}

QString hexId(quint32 id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}
} // namespace

class TestSettingsReadOnlyEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void readingModesWriteNothing_data();
    void readingModesWriteNothing();
    void choiceSurvivesWritableFolder();
    void rootsDialog_data();
    void rootsDialog();
    void failedStoreIsTold_data();
    void failedStoreIsTold();
};

void TestSettingsReadOnlyEndToEnd::readingModesWriteNothing_data()
{
    // The file beside the program and the user's own (null for none), and
    // the colour the rain shows.
    QTest::addColumn<QByteArray>("beside");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("no file") << QByteArray() << QByteArray() << white;
    QTest::newRow("a file beside the program") << QByteArray("[General]\ncolor=#ff0000\n") << QByteArray() << red;
    QTest::newRow("a per-user file") << QByteArray() << QByteArray("[General]\ncolor=#0000ff\n") << blue;
}

// Saver mode on two screens, a preview in a host window and the
// XSCREENSAVER_WINDOW form, one after the other, while inotify watches the
// folder beside the program and the user's configuration folders.
void TestSettingsReadOnlyEndToEnd::readingModesWriteNothing()
{
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, user);
    QFETCH(QRgb, colour);

    VelloranInstall install;
    QVERIFY(install.isValid());
    QTemporaryDir configHome;
    QVERIFY(configHome.isValid());
    const QString userFile = configHome.filePath(QStringLiteral("Velloran/Velloran.ini"));
    if (!beside.isNull())
        QVERIFY(writeFileBytes(install.iniPath(), beside));
    if (!user.isNull())
        QVERIFY(writeFileBytes(userFile, user));
    const QStringList programFolder = QDir(install.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    FolderWatch watch;
    QVERIFY(watch.add(install.folder()));
    QVERIFY(watch.add(configHome.path()));
    if (!user.isNull())
        QVERIFY(watch.add(QFileInfo(userFile).absolutePath()));

    XServer x(XServer::Kind::Xvnc, QSize(1280, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    const QList<QRect> screens{QRect(0, 0, 640, 480), QRect(640, 0, 640, 480)};
    QVERIFY(x.setScreens(screens));
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    // The modes whose rain was not in the settings' colour; reported after
    // the writes, which matter most.
    QStringList wrongColour;

    {
        VelloranProcess saver;
        saver.setProcessEnvironment(env);
        saver.start(install.program(), {QStringLiteral("/s")});
        QVERIFY(saver.waitForStarted(5000));
        QVERIFY(x.waitForWindows(previewClass, 2).size() == 2);
        for (const QRect &screen : screens) {
            if (!showsOnly(x, screen, colour))
                wrongColour << QStringLiteral("/s on %1,%2").arg(screen.x()).arg(screen.y());
        }
        saver.terminate();
        QVERIFY(saver.waitForFinished(15000));
        QCOMPARE(saver.exitCode(), 0);
    }

    // /p with a decimal id, and XSCREENSAVER_WINDOW with a hex one.
    for (const bool variable : {false, true}) {
        Host host;
        QVERIFY(host.start(x));
        VelloranProcess preview;
        QProcessEnvironment previewEnv = env;
        if (variable)
            previewEnv.insert(QStringLiteral("XSCREENSAVER_WINDOW"), hexId(host.id));
        preview.setProcessEnvironment(previewEnv);
        preview.start(install.program(),
                      variable ? QStringList() : QStringList{QStringLiteral("/p"), decimal(host.id)});
        QVERIFY(preview.waitForStarted(5000));
        QVERIFY(waitForEmbedded(x, host.id) != 0);
        if (!showsOnly(x, clientArea(x, host.id), colour))
            wrongColour << (variable ? QStringLiteral("XSCREENSAVER_WINDOW") : QStringLiteral("/p"));
        host.kill();
        QVERIFY(preview.waitForFinished(15000));
        QCOMPARE(preview.exitCode(), 0);
    }

    const QStringList writes = watch.writes();
    QVERIFY2(writes.isEmpty(), qPrintable(writes.join(QLatin1String("; "))));
    QCOMPARE(QDir(install.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFolder);
    QCOMPARE(fileBytes(install.iniPath()), beside);
    QCOMPARE(fileBytes(userFile), user);
    QVERIFY2(wrongColour.isEmpty(), qPrintable(wrongColour.join(QLatin1String(", ")) + QStringLiteral(": not the settings' colour")));
}

// A choice stored while the folder beside the program could not be written
// went to the user's file; once the folder can be written, the saver still
// shows it.
void TestSettingsReadOnlyEndToEnd::choiceSurvivesWritableFolder()
{
    VelloranInstall install;
    QVERIFY(install.isValid());
    QVERIFY(QFile::copy(QStringLiteral(SETTINGS_PROBE), install.folder() + QStringLiteral("/settingsprobe")));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString configHome = home.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(configHome));
    for (const QString &path : {home.path(), configHome})
        QVERIFY(Unprivileged::own(path));
    // The user's own folder made read-only: run as root, one only root may
    // write would do as well, but this one the user can make writable later.
    QVERIFY(Unprivileged::own(install.folder()));
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(install.folder(), readOnly));
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(install.folder(), readOnly | QFileDevice::WriteOwner); });

    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

    // The store, through a rain view as the dialog's.
    VelloranProcess store;
    // Off screen, with the test's own environment rather than the X
    // server's: that one picks the sanitizer's quick unwinder, which cannot
    // trace the offscreen platform's leaks back to the toolkit.
    QProcessEnvironment storeEnv = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        storeEnv.insert(QLatin1String(name), env.value(QLatin1String(name)));
    storeEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    store.setProcessEnvironment(storeEnv);
    Unprivileged::start(store, install.folder() + QStringLiteral("/settingsprobe"),
                        {QStringLiteral("save"), QStringLiteral("#00ff00"), QStringLiteral("false")});
    QVERIFY(store.waitForFinished(60000));
    QCOMPARE(store.exitCode(), 0);
    const QString userFile = configHome + QStringLiteral("/Velloran/Velloran.ini");
    QCOMPARE(QString::fromLocal8Bit(store.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0), userFile);

    QVERIFY(QFile::setPermissions(install.folder(), readOnly | QFileDevice::WriteOwner));
    VelloranProcess saver;
    saver.setProcessEnvironment(env);
    Unprivileged::start(saver, install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));
    QCOMPARE(x.waitForWindows(previewClass, 1).size(), 1);
    QVERIFY2(showsOnly(x, QRect(0, 0, 640, 480), green), "the saver does not show the stored colour");
    saver.terminate();
    QVERIFY(saver.waitForFinished(15000));
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(!QFile::exists(install.iniPath()));
}

void TestSettingsReadOnlyEndToEnd::rootsDialog_data()
{
    QTest::addColumn<bool>("systemFolder");
    // The program copied into a folder the package manager and the
    // administrator own: the file there would be every user's.
    QTest::newRow("in /usr/local/bin") << true;
    QTest::newRow("a portable copy in a folder of its own") << false;
}

// Root's settings dialog, closed with SIGTERM, which stores as closing does.
void TestSettingsReadOnlyEndToEnd::rootsDialog()
{
    QFETCH(bool, systemFolder);
    if (!Unprivileged::switchesUser())
        QSKIP("needs root, whose dialog could write anywhere");
    VelloranInstall install;
    QVERIFY(install.isValid());
    QString program = install.program();
    QString besideFile = install.iniPath();
    if (systemFolder) {
        besideFile = QStringLiteral("/usr/local/bin/Velloran.ini");
        if (QFileInfo::exists(besideFile))
            QSKIP("/usr/local/bin/Velloran.ini exists already: an administrator's, left alone");
        program = QStringLiteral("/usr/local/bin/velloran-settings-test-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(QFile::copy(install.program(), program));
    }
    const auto removeCopy = qScopeGuard([&] {
        if (systemFolder) {
            QFile::remove(program);
            QFile::remove(besideFile);
        }
    });
    QTemporaryDir configHome;
    QVERIFY(configHome.isValid());
    const QString userFile = configHome.filePath(QStringLiteral("Velloran/Velloran.ini"));

    XServer x(XServer::Kind::Xvfb, QSize(800, 600));
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    VelloranProcess dialog;
    dialog.setProcessEnvironment(env);
    dialog.start(program, {QStringLiteral("/c")});
    QVERIFY(dialog.waitForStarted(5000));
    QVERIFY(waitUntil([&] { return !x.findWindowsTitled(QStringLiteral("Settings")).isEmpty(); }, 20000));
    dialog.terminate();
    QVERIFY(dialog.waitForFinished(15000));
    QCOMPARE(dialog.exitCode(), 0);

    QCOMPARE(fileBytes(systemFolder ? userFile : besideFile), defaultIni);
    QVERIFY(!QFileInfo::exists(systemFolder ? besideFile : userFile));
}

void TestSettingsReadOnlyEndToEnd::failedStoreIsTold_data()
{
    // How the dialog ends: closed by the user (Escape), or by a host's
    // SIGTERM, where no box can be shown.
    QTest::addColumn<bool>("signal");
    QTest::newRow("closed with Escape") << false;
    QTest::newRow("ended by SIGTERM") << true;
}

// The choice can be stored nowhere: the program's folder and the user's
// own file are both read-only. The user is told where Velloran tried and
// why, in a box over the dialog and on stderr, and the file stays as it was.
void TestSettingsReadOnlyEndToEnd::failedStoreIsTold()
{
    QFETCH(bool, signal);
    VelloranInstall install;
    QVERIFY(install.isValid());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString configHome = home.filePath(QStringLiteral("config"));
    const QString userFile = configHome + QStringLiteral("/Velloran/Velloran.ini");
    const QByteArray stored("[General]\ncolor=#0000ff\nrainbow=false\n");
    QVERIFY(writeFileBytes(userFile, stored));
    for (const QString &path : {home.path(), configHome, QFileInfo(userFile).path(), userFile, install.folder()})
        QVERIFY(Unprivileged::own(path));
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(userFile, readOnly));
    const QFileDevice::Permissions lockedFolder = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup
        | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(install.folder(), lockedFolder));
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(install.folder(), lockedFolder | QFileDevice::WriteOwner); });

    XServer x(XServer::Kind::Xvfb, QSize(800, 600));
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // The system's reasons in English, as the checks below read them.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    VelloranProcess dialog;
    dialog.setProcessEnvironment(env);
    Unprivileged::start(dialog, install.program(), {QStringLiteral("/c")});
    QVERIFY(dialog.waitForStarted(5000));
    quint32 settings = 0;
    QVERIFY(waitUntil(
        [&] {
            settings = x.findWindowsTitled(QStringLiteral("Settings")).value(0);
            return settings != 0;
        },
        30000));

    if (signal) {
        QVERIFY(waitUntilCatches(dialog, SIGTERM));
        dialog.terminate();
    } else {
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), decimal(settings)});
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        quint32 box = 0;
        QVERIFY2(waitUntil(
                     [&] {
                         box = x.findWindowsTitled(QStringLiteral("Settings not stored")).value(0);
                         return box != 0;
                     },
                     30000),
                 "no box tells that the settings were not stored");
        // Over the dialog, which is still shown beneath it.
        const QByteArray transient = x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), decimal(box),
                                                                      QStringLiteral("WM_TRANSIENT_FOR")});
        QVERIFY2(transient.contains(hexId(settings).toLatin1()), transient.constData());
        QVERIFY(!x.findWindowsTitled(QStringLiteral("Settings")).isEmpty());
        QVERIFY(!dialog.waitForFinished(500));
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), decimal(box)});
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    QVERIFY(dialog.waitForFinished(60000));
    QCOMPARE(dialog.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dialog.exitCode(), 0);
    // Where it tried, and why: both files and the system's reason.
    const QString errors = QString::fromLocal8Bit(dialog.errorOutput());
    qInfo("told: %s", qPrintable(errors.trimmed()));
    QVERIFY2(errors.startsWith(QStringLiteral("Velloran: could not store the settings")), qPrintable(errors));
    QVERIFY2(errors.contains(install.iniPath()) && errors.contains(userFile), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("Permission denied")), qPrintable(errors));
    QCOMPARE(fileBytes(userFile), stored);
    QVERIFY(!QFile::exists(install.iniPath()));
}

QTEST_GUILESS_MAIN(TestSettingsReadOnlyEndToEnd)
#include "tst_settingsreadonly_e2e.moc"
