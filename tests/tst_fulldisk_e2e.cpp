// Stores on a really full disk: the settings dialog's and velloran-idle
// --enable's. A store that cannot write the whole file keeps the old one
// byte for byte, leaves nothing behind and says why; one with room replaces
// the file.
#include "filebytes.h"
#include "foreignwindow.h"
#include "smalldisk.h"
#include "unprivileged.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray settingsStart("[General]\ncolor=#3060ff\n\n[Other]\nnote=");
// An entry the store must keep, as long as it takes to fill one page of a
// tmpfs whole: a file that grows past it needs a new page, so even a write
// in place meets the full disk.
const QByteArray note(4096 - settingsStart.size() - 1, 'x');
const QByteArray oldSettings = settingsStart + note + '\n';

const QByteArray oldEntry("[Desktop Entry]\nType=Application\nName=Velloran at idle\nExec=velloran-idle --after 9m\n");

// Everything in a folder and below it, hidden files too: what a store
// leaves behind.
QStringList everything(const QString &folder)
{
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        found << entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            for (const QString &inner : everything(entry.filePath()))
                found << entry.fileName() + QLatin1Char('/') + inner;
        }
    }
    return found;
}
} // namespace

class TestFullDiskEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storeKeepsOrReplaces_data();
    void storeKeepsOrReplaces();

private:
    // The settings dialog, closed with Escape; whether a box told that the
    // settings were not stored, or -1 when the dialog did not behave.
    int closeDialog(VelloranProcess &dialog, const XServer &x);
};

void TestFullDiskEndToEnd::initTestCase()
{
    if (!SmallDisk::possible())
        QSKIP("needs root to mount a small tmpfs that can be filled");
}

void TestFullDiskEndToEnd::storeKeepsOrReplaces_data()
{
    // Which file is stored: "beside" a portable copy, the same "in place"
    // where its folder takes no new file, the "user"'s own file of a copy
    // whose folder cannot be written, or the "autostart" entry of
    // velloran-idle --enable. And whether the disk is full.
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("full");
    for (const char *place : {"beside", "in place", "user", "autostart"}) {
        QTest::addRow("%s, full disk", place) << QString::fromLatin1(place) << true;
        QTest::addRow("%s, room", place) << QString::fromLatin1(place) << false;
    }
}

void TestFullDiskEndToEnd::storeKeepsOrReplaces()
{
    QFETCH(QString, place);
    QFETCH(bool, full);
    const bool dialogBeside = place == QLatin1String("beside") || place == QLatin1String("in place");
    const bool autostart = place == QLatin1String("autostart");
    // Room for the program where it runs from the disk, and a little more.
    const qint64 program = QFileInfo(QStringLiteral(VELLORAN_EXECUTABLE)).size();
    SmallDisk disk((dialogBeside ? program : 0) + 1024 * 1024, 64);
    QVERIFY2(disk.isValid(), qPrintable(disk.error()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QString configHome = home.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(configHome));

    QString file;
    QString velloran;
    VelloranInstall install;
    QVERIFY(install.isValid());
    QByteArray old = oldSettings;
    if (dialogBeside) {
        // A portable copy on the disk, with its own file.
        velloran = disk.filePath(QStringLiteral("Velloran"));
        QVERIFY(QFile::copy(QStringLiteral(VELLORAN_EXECUTABLE), velloran));
        file = disk.filePath(QStringLiteral("Velloran.ini"));
    } else if (autostart) {
        configHome = disk.path();
        file = disk.filePath(QStringLiteral("autostart/velloran-idle.desktop"));
        old = oldEntry;
    } else {
        // The user's own file on the disk, for a copy run as an ordinary
        // user in a folder of the user's that is read-only.
        configHome = disk.filePath(QStringLiteral("config"));
        file = configHome + QStringLiteral("/Velloran/Velloran.ini");
        velloran = install.program();
    }
    QVERIFY(writeFileBytes(file, old));
    if (place == QLatin1String("user")) {
        for (const QString &path : {home.path(), disk.path(), configHome, QFileInfo(file).path(), file,
                                    install.folder()})
            QVERIFY(Unprivileged::own(path));
        QVERIFY(QFile::setPermissions(install.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(install.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    });
    if (full)
        QVERIFY2(disk.takeAllBytes(), qPrintable(disk.error()));
    if (place == QLatin1String("in place"))
        QVERIFY2(disk.takeAllFiles(), qPrintable(disk.error()));
    const QStringList before = everything(disk.path());

    XServer x(XServer::Kind::Xvfb, QSize(800, 600));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!autostart) {
        QVERIFY2(x.start(), qPrintable(x.error()));
        env = x.environment();
    }
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QString errors;
    if (autostart) {
        // As in a session, so that --enable goes as far as the entry; no bus,
        // so that it never ends a companion of the machine's own.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":999"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        // A desktop that runs XDG autostart: elsewhere --enable writes nothing.
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        VelloranProcess enable;
        enable.setProcessEnvironment(env);
        enable.start(QStringLiteral(VELLORAN_IDLE_EXECUTABLE), {QStringLiteral("--enable")});
        QVERIFY(enable.waitForFinished(30000));
        QCOMPARE(enable.exitStatus(), QProcess::NormalExit);
        QCOMPARE(enable.exitCode(), full ? 1 : 0);
        errors = QString::fromLocal8Bit(enable.errorOutput());
        if (full) {
            QCOMPARE(errors, QStringLiteral("velloran-idle: cannot write %1: no space left on the disk\n").arg(file));
        } else {
            QCOMPARE(errors, QString());
            QVERIFY(fileBytes(file).contains("\nExec=" + QFile::encodeName(QStringLiteral(VELLORAN_IDLE_EXECUTABLE))));
        }
    } else {
        VelloranProcess dialog;
        dialog.setProcessEnvironment(env);
        if (place == QLatin1String("user"))
            Unprivileged::start(dialog, velloran, {QStringLiteral("/c")});
        else
            dialog.start(velloran, {QStringLiteral("/c")});
        QVERIFY(dialog.waitForStarted(5000));
        const int told = closeDialog(dialog, x);
        QVERIFY2(told >= 0, qPrintable(QStringLiteral("exit %1 %2: %3")
                                           .arg(dialog.exitStatus())
                                           .arg(dialog.exitCode())
                                           .arg(QString::fromLocal8Bit(dialog.errorOutput()))));
        QCOMPARE(bool(told), full);
        errors = QString::fromLocal8Bit(dialog.errorOutput());
        if (full) {
            QVERIFY2(errors.startsWith(QStringLiteral("Velloran: could not store the settings: ")), qPrintable(errors));
            QVERIFY2(errors.contains(file + QStringLiteral(": no space left on the disk")), qPrintable(errors));
        } else {
            QCOMPARE(errors, QString());
            QSettings stored(file, QSettings::IniFormat);
            QCOMPARE(stored.value(QStringLiteral("color")).value<QColor>(), QColor(0x30, 0x60, 0xff));
            QCOMPARE(stored.value(QStringLiteral("rainbow")).toString(), QStringLiteral("false"));
            QCOMPARE(stored.value(QStringLiteral("Other/note")).toString(), QString::fromLatin1(note));
        }
    }
    qInfo("told: %s", qPrintable(errors.trimmed()));

    if (full)
        QCOMPARE(fileBytes(file), old);
    else
        QVERIFY(fileBytes(file) != old);
    // Nothing left beside it, and nothing stored elsewhere instead.
    QCOMPARE(everything(disk.path()), before);
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("config/Velloran"))));
    QVERIFY(!QFileInfo::exists(install.iniPath()));
}

int TestFullDiskEndToEnd::closeDialog(VelloranProcess &dialog, const XServer &x)
{
    quint32 settings = 0;
    if (!waitUntil(
            [&] {
                settings = x.findWindowsTitled(QStringLiteral("Settings")).value(0);
                return settings != 0;
            },
            30000))
        return -1;
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), decimal(settings)});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    // Either the dialog ends, or a box tells over it.
    quint32 box = 0;
    if (!waitUntil(
            [&] {
                box = x.findWindowsTitled(QStringLiteral("Settings not stored")).value(0);
                return box != 0 || dialog.state() == QProcess::NotRunning;
            },
            30000))
        return -1;
    if (box != 0) {
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), decimal(box)});
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    if ((dialog.state() != QProcess::NotRunning && !dialog.waitForFinished(30000)) || dialog.exitStatus() != QProcess::NormalExit || dialog.exitCode() != 0)
        return -1;
    return box != 0 ? 1 : 0;
}

QTEST_GUILESS_MAIN(TestFullDiskEndToEnd)
#include "tst_fulldisk_e2e.moc"
