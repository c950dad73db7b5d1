// Stores on a really full disk: the settings dialog's and velloran-idle
// --enable's. A store that cannot write the whole file keeps the old one
// byte for byte, leaves nothing behind and says why; one with room replaces
// the file, and keeps its owner, group and mode. A file the user may not
// write is refused for that reason, full disk or not.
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
    // velloran-idle --enable. Whether the disk is full, and whether the
    // file is read-only (0444) for the user who stores it: the user's own
    // file, or the entry with --enable run by the user rather than by root
    // (as `sudo -E` runs it), who may write any file.
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("readOnly");
    for (const char *place : {"beside", "in place", "user", "autostart"}) {
        QTest::addRow("%s, full disk", place) << QString::fromLatin1(place) << true << false;
        QTest::addRow("%s, room", place) << QString::fromLatin1(place) << false << false;
    }
    for (const char *place : {"user", "autostart"}) {
        QTest::addRow("%s, read-only, full disk", place) << QString::fromLatin1(place) << true << true;
        QTest::addRow("%s, read-only, room", place) << QString::fromLatin1(place) << false << true;
    }
}

void TestFullDiskEndToEnd::storeKeepsOrReplaces()
{
    QFETCH(QString, place);
    QFETCH(bool, full);
    QFETCH(bool, readOnly);
    // Whether the store is refused: the file read-only or the disk full.
    const bool fails = full || readOnly;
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
    // The user's files, as in the user's own home; root stores the entry
    // over them unless the user does.
    if (!dialogBeside) {
        for (const QString &path : {home.path(), disk.path(), configHome, QFileInfo(file).path(), file})
            QVERIFY(Unprivileged::own(path));
    }
    if (place == QLatin1String("user")) {
        QVERIFY(Unprivileged::own(install.folder()));
        QVERIFY(QFile::setPermissions(install.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    if (readOnly)
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QFileInfo oldFile(file);
    const uint oldOwner = oldFile.ownerId();
    const uint oldGroup = oldFile.groupId();
    const QFileDevice::Permissions oldMode = oldFile.permissions();
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(install.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    });
    if (full)
        QVERIFY2(disk.takeAllBytes(), qPrintable(disk.error()));
    if (place == QLatin1String("in place"))
        QVERIFY2(disk.takeAllFiles(), qPrintable(disk.error()));
    const QStringList before = everything(disk.path());

    // The dialog's screen; for --enable, a session's display that answers,
    // so that it goes as far as the entry.
    XServer x(XServer::Kind::Xvfb, QSize(800, 600));
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QString errors;
    if (autostart) {
        // No bus, so that it never ends a companion of the machine's own
        // nor starts one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        // A desktop that runs XDG autostart: elsewhere --enable writes nothing.
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        VelloranProcess enable;
        enable.setProcessEnvironment(env);
        if (readOnly)
            Unprivileged::start(enable, QStringLiteral(VELLORAN_IDLE_EXECUTABLE), {QStringLiteral("--enable")});
        else
            enable.start(QStringLiteral(VELLORAN_IDLE_EXECUTABLE), {QStringLiteral("--enable")});
        QVERIFY(enable.waitForFinished(30000));
        QCOMPARE(enable.exitStatus(), QProcess::NormalExit);
        errors = QString::fromLocal8Bit(enable.errorOutput());
        QVERIFY2(enable.exitCode() == (fails ? 1 : 0), qPrintable(errors));
        if (readOnly) {
            QCOMPARE(errors, QStringLiteral("velloran-idle: cannot write %1: Existing file %1 is not writable\n").arg(file));
        } else if (full) {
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
        errors = QString::fromLocal8Bit(dialog.errorOutput());
        QVERIFY2(bool(told) == fails, qPrintable(errors));
        if (fails) {
            QVERIFY2(errors.startsWith(QStringLiteral("Velloran: could not store the settings: ")), qPrintable(errors));
            const QString why = readOnly ? QStringLiteral("Permission denied") : QStringLiteral("no space left on the disk");
            QVERIFY2(errors.contains(file + QStringLiteral(": ") + why), qPrintable(errors));
        } else {
            QCOMPARE(errors, QString());
            QSettings stored(file, QSettings::IniFormat);
            QCOMPARE(stored.value(QStringLiteral("color")).value<QColor>(), QColor(0x30, 0x60, 0xff));
            QCOMPARE(stored.value(QStringLiteral("rainbow")).toString(), QStringLiteral("false"));
            QCOMPARE(stored.value(QStringLiteral("Other/note")).toString(), QString::fromLatin1(note));
        }
    }
    qInfo("told: %s", qPrintable(errors.trimmed()));

    if (fails)
        QCOMPARE(fileBytes(file), old);
    else
        QVERIFY(fileBytes(file) != old);
    // Replaced or not, still the user's file, with its mode.
    const QFileInfo after(file);
    QCOMPARE(after.ownerId(), oldOwner);
    QCOMPARE(after.groupId(), oldGroup);
    QCOMPARE(after.permissions(), oldMode);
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
