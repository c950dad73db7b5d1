// A stored choice lasts: the folder is synced once the new file is in its
// place, so that a power cut cannot bring the old one back, and a store
// killed midway keeps the old file whole and leaves at most a file that the
// next store removes. The store is settingsprobe's, as a rain view makes
// it; storewatch, preloaded, tells the syncs and renames in the order the
// disk gets them and stops the store where the test kills it, as no power
// can be cut here, and takes unnamed files away, as vfat has none.
#include "filebytes.h"
#include "preload.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray oldSettings("[General]\ncolor=#123456\n");
} // namespace

class TestStoreDurableEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void folderSyncedAfterRename_data();
    void folderSyncedAfterRename();
    void killedStoreLeavesNothing_data();
    void killedStoreLeavesNothing();
    void failedFolderSyncIsTold();

private:
    // Starts a store of colour beside the probe, on a file system with or
    // without unnamed files, stopped at stopAt when given.
    void startStore(VelloranProcess &store, const QString &colour, bool unnamedFiles,
                    const QString &stopAt = QString());
    // Stores colour to the end; false when the store failed.
    bool store(const QString &colour, bool unnamedFiles);
    // The colour the next start reads.
    QByteArray storedColour();
    QStringList files() const;

    QScopedPointer<QTemporaryDir> folder;
    QString probe;
    QString ini;
    QString log;
};

void TestStoreDurableEndToEnd::init()
{
    folder.reset(new QTemporaryDir);
    QVERIFY(folder->isValid());
    // As the shim sees the folder's paths, through no link.
    const QString path = QFileInfo(folder->path()).canonicalFilePath();
    probe = path + QStringLiteral("/settingsprobe");
    QVERIFY(QFile::copy(QStringLiteral(SETTINGS_PROBE), probe));
    ini = path + QStringLiteral("/Velloran.ini");
    // Outside the folder, which it would change.
    log = path + QStringLiteral(".log");
    QFile::remove(log);
}

void TestStoreDurableEndToEnd::startStore(VelloranProcess &store, const QString &colour, bool unnamedFiles,
                                          const QString &stopAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    preload(env, QStringLiteral(STORE_WATCH));
    env.insert(QStringLiteral("VELLORAN_TEST_STORE_FOLDER"), QFileInfo(probe).path());
    env.insert(QStringLiteral("VELLORAN_TEST_STORE_LOG"), log);
    if (!unnamedFiles)
        env.insert(QStringLiteral("VELLORAN_TEST_NO_TMPFILE"), QStringLiteral("1"));
    if (!stopAt.isEmpty())
        env.insert(QStringLiteral("VELLORAN_TEST_STOP_AT"), stopAt);
    store.setProcessEnvironment(env);
    store.start(probe, {QStringLiteral("save"), colour, QStringLiteral("false")});
}

bool TestStoreDurableEndToEnd::store(const QString &colour, bool unnamedFiles)
{
    VelloranProcess store;
    startStore(store, colour, unnamedFiles);
    if (!store.waitForFinished(20000) || store.exitStatus() != QProcess::NormalExit || store.exitCode() != 0) {
        qWarning("%s", store.errorOutput().constData());
        return false;
    }
    return store.readAllStandardOutput().startsWith(ini.toUtf8() + '\n');
}

QByteArray TestStoreDurableEndToEnd::storedColour()
{
    VelloranProcess load;
    load.start(probe, {QStringLiteral("load")});
    if (!load.waitForFinished(20000))
        return QByteArray();
    return load.readAllStandardOutput().split('\n').value(1);
}

QStringList TestStoreDurableEndToEnd::files() const
{
    return QDir(QFileInfo(probe).path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

void TestStoreDurableEndToEnd::folderSyncedAfterRename_data()
{
    // Whether the file system makes unnamed files (O_TMPFILE), whose store
    // names its file only before the rename.
    QTest::addColumn<bool>("unnamedFiles");
    QTest::newRow("unnamed files") << true;
    QTest::newRow("no unnamed files") << false;
}

// What a power cut would find: the folder synced after the rename that put
// the new file in place, so the rename is on the disk when the store ends.
void TestStoreDurableEndToEnd::folderSyncedAfterRename()
{
    QFETCH(bool, unnamedFiles);
    QVERIFY(writeFileBytes(ini, oldSettings));
    QVERIFY(store(QStringLiteral("#ff8000"), unnamedFiles));
    QCOMPARE(storedColour(), QByteArray("#ffff8000"));
    const QList<QByteArray> events = fileBytes(log).split('\n');
    const int renamed = int(events.lastIndexOf("rename " + ini.toUtf8()));
    QVERIFY2(renamed >= 0, fileBytes(log).constData());
    const QByteArray folderSync = "fsync " + QFile::encodeName(QFileInfo(probe).path());
    QVERIFY2(events.indexOf(folderSync, renamed) > renamed, fileBytes(log).constData());
}

void TestStoreDurableEndToEnd::killedStoreLeavesNothing_data()
{
    // Whether the file system makes unnamed files, where the store is
    // killed: after the new file's own "sync" or at its "rename" into
    // place, and whether another store runs to its end while the first is
    // stopped there.
    QTest::addColumn<bool>("unnamedFiles");
    QTest::addColumn<QString>("stopAt");
    QTest::addColumn<bool>("storeMeanwhile");
    QTest::newRow("unnamed file, killed after its sync") << true << "sync" << false;
    QTest::newRow("unnamed file, killed at its rename") << true << "rename" << false;
    QTest::newRow("no unnamed files, killed after its sync") << false << "sync" << false;
    QTest::newRow("no unnamed files, killed at its rename") << false << "rename" << false;
    QTest::newRow("no unnamed files, another store while one is stopped") << false << "sync" << true;
}

// The old file stays whole until the rename; an unnamed file goes with the
// store killed, and a named one with the next store, never one of a store
// still under way.
void TestStoreDurableEndToEnd::killedStoreLeavesNothing()
{
    QFETCH(bool, unnamedFiles);
    QFETCH(QString, stopAt);
    QFETCH(bool, storeMeanwhile);
    QVERIFY(writeFileBytes(ini, oldSettings));
    const QStringList alone{QStringLiteral("Velloran.ini"), QStringLiteral("settingsprobe")};

    VelloranProcess killed;
    startStore(killed, QStringLiteral("#00ff00"), unnamedFiles, stopAt);
    QVERIFY2(waitUntil([&] { return killed.errorOutput().contains("stopped at " + stopAt.toUtf8()); }, 20000),
             killed.errorOutput().constData());
    if (storeMeanwhile) {
        const QStringList stopped = files();
        QCOMPARE(stopped.size(), alone.size() + 1);
        QVERIFY(store(QStringLiteral("#0000ff"), unnamedFiles));
        QCOMPARE(storedColour(), QByteArray("#ff0000ff"));
        // Its file is still there for its rename.
        QCOMPARE(files(), stopped);
    }
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    if (!storeMeanwhile)
        QCOMPARE(fileBytes(ini), oldSettings);
    if (unnamedFiles && stopAt == QLatin1String("sync"))
        QCOMPARE(files(), alone);

    QVERIFY(store(QStringLiteral("#ff00ff"), unnamedFiles));
    QCOMPARE(storedColour(), QByteArray("#ffff00ff"));
    QCOMPARE(files(), alone);
}

// A folder that could not be synced leaves the new file in place, but a
// power cut could still undo it: velloran-idle --enable says so, and fails.
void TestStoreDurableEndToEnd::failedFolderSyncIsTold()
{
    const QString configHome = QFileInfo(probe).path();
    const QString autostart = configHome + QStringLiteral("/autostart");
    const QString entry = autostart + QStringLiteral("/velloran-idle.desktop");
    // As in a session, so that --enable goes as far as the entry: a display
    // that answers, and no bus, so that it never ends a companion of the
    // machine's own.
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), configHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    // The system's words in English.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    preload(env, QStringLiteral(STORE_WATCH));
    env.insert(QStringLiteral("VELLORAN_TEST_STORE_FOLDER"), autostart);
    env.insert(QStringLiteral("VELLORAN_TEST_FOLDER_SYNC_FAILS"), QStringLiteral("1"));
    VelloranProcess enable;
    enable.setProcessEnvironment(env);
    enable.start(QStringLiteral(VELLORAN_IDLE_EXECUTABLE), {QStringLiteral("--enable")});
    QVERIFY(enable.waitForFinished(20000));
    QCOMPARE(enable.exitStatus(), QProcess::NormalExit);
    QCOMPARE(enable.exitCode(), 1);
    QCOMPARE(enable.errorOutput(),
             QStringLiteral("velloran-idle: cannot write %1: it is in place, but its folder could not be synced to "
                            "the disk (Input/output error): a power cut may yet bring the old file back\n")
                 .arg(entry)
                 .toUtf8());
    QCOMPARE(enable.readAllStandardOutput(), QByteArray());
    QVERIFY(fileBytes(entry).startsWith("[Desktop Entry]\n"));
    QCOMPARE(QDir(autostart).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("velloran-idle.desktop")});
}

QTEST_GUILESS_MAIN(TestStoreDurableEndToEnd)
#include "tst_storedurable_e2e.moc"
