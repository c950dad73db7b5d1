#include "filebytes.h"
#include "host/qtmajor.h"
#include "unprivileged.h"
#include "velloranprocess.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct ProbeRun
{
    int exitCode = -1;
    QStringList lines;
};

// A serialised variant as the settings class writes it, every byte escaped.
QByteArray escapedVariant(const QByteArray &data)
{
    QByteArray text("@Variant(");
    for (char byte : data)
        text += "\\x" + QByteArray::number(quint8(byte), 16);
    return text + ')';
}

// A value as the settings class stores a variant of any type.
QByteArray storedVariant(const QVariant &value)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << value;
    return escapedVariant(data);
}

// Every entry of a settings file but the two Velloran owns.
QVariantMap otherEntries(const QString &path)
{
    // As Velloran reads them.
    QSettings settings(path, QSettings::IniFormat);
    useUtf8Ini(settings);
    QVariantMap entries;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (key != QLatin1String("color") && key != QLatin1String("rainbow"))
            entries.insert(key, settings.value(key));
    }
    return entries;
}
} // namespace

class TestSettingsPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writableFolderKeepsFileBesideExecutable();
    void readOnlyFolderFallsBackToUserConfig_data();
    void readOnlyFolderFallsBackToUserConfig();
    void configHomeUnsetMeansDotConfig();
    void writableFileInLockedFolder_data();
    void writableFileInLockedFolder();
    void readOnlyFileFallsBackToUserConfig();
    void portableCopyKeepsItsOwnFile();
    void readOnlyInstallCarriesSettings_data();
    void readOnlyInstallCarriesSettings();
    void malformedFiles_data();
    void malformedFiles();

private:
    ProbeRun runProbe(const QStringList &arguments);
    void makeReadOnly(const QString &path);
    void makeUserOwned(const QString &path);
    void lockInstallDir(bool rootsFolder);
    static void addLockedFolders();
    static bool rootsFolderPossible() { return Unprivileged::switchesUser(); }

    QScopedPointer<QTemporaryDir> installDir;
    QScopedPointer<QTemporaryDir> homeDir;
    QString probe;
    // $XDG_CONFIG_HOME, away from $HOME/.config so that a probe ignoring it
    // shows, and the user's file in it.
    QString configHome;
    QString userFile;
};

void TestSettingsPath::initTestCase()
{
    // The probe runs as an ordinary user, for whom permission bits count.
    QProcess check;
    Unprivileged::start(check, QStringLiteral("true"));
    QVERIFY2(check.waitForFinished(5000) && check.exitCode() == 0,
             qPrintable(QStringLiteral("cannot run a program as %1").arg(Unprivileged::name())));
}

void TestSettingsPath::init()
{
    // A fresh install folder owned by root (0755) and a home owned by the user.
    installDir.reset(new QTemporaryDir(QStringLiteral("/tmp/velloran-install-XXXXXX")));
    homeDir.reset(new QTemporaryDir(QStringLiteral("/tmp/velloran-home-XXXXXX")));
    QVERIFY(installDir->isValid() && homeDir->isValid());
    QFile::setPermissions(installDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther);
    probe = installDir->filePath(QStringLiteral("settingsprobe"));
    QVERIFY(QFile::copy(QStringLiteral(SETTINGS_PROBE), probe));
    makeUserOwned(homeDir->path());
    configHome = homeDir->filePath(QStringLiteral("config-home"));
    userFile = configHome + QStringLiteral("/Velloran/Velloran.ini");
}

void TestSettingsPath::cleanup()
{
    // A folder made read-only keeps even its owner from removing its files.
    if (installDir)
        QFile::setPermissions(installDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner);
}

void TestSettingsPath::makeUserOwned(const QString &path)
{
    QVERIFY(Unprivileged::own(path));
}

// Makes the install folder one the user cannot write to: root's own (as made
// by init()), as an installed program's folder is, or the user's own made
// read-only. Only root can make the first.
void TestSettingsPath::lockInstallDir(bool rootsFolder)
{
    if (rootsFolder)
        return;
    makeUserOwned(installDir->path());
    makeReadOnly(installDir->path());
}

void TestSettingsPath::makeReadOnly(const QString &path)
{
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther));
}

ProbeRun TestSettingsPath::runProbe(const QStringList &arguments)
{
    VelloranProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homeDir->path());
    if (configHome.isEmpty())
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    else
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homeDir->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    Unprivileged::start(process, probe, arguments);
    ProbeRun run;
    if (!process.waitForFinished(90000))
        return run;
    run.exitCode = process.exitCode();
    run.lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    return run;
}

void TestSettingsPath::writableFolderKeepsFileBesideExecutable()
{
    makeUserOwned(installDir->path());
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#112233"), QStringLiteral("true")});
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.lines.value(0), beside);
    QVERIFY(QFile::exists(beside));
    QVERIFY(!QFile::exists(userFile));

    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 3), (QStringList{beside, QStringLiteral("#ff112233"), QStringLiteral("true")}));
}

// Two folders the user cannot write: root's (an administrator's; its file
// is only read, even one the user may write) and the user's own made
// read-only (its file stays the user's, written in place).
void TestSettingsPath::addLockedFolders()
{
    QTest::addColumn<bool>("rootsFolder");
    QTest::newRow("root's folder, 0755") << true;
    QTest::newRow("the user's own folder, 0555") << false;
}

void TestSettingsPath::readOnlyFolderFallsBackToUserConfig_data()
{
    addLockedFolders();
}

void TestSettingsPath::readOnlyFolderFallsBackToUserConfig()
{
    QFETCH(bool, rootsFolder);
    if (rootsFolder && !rootsFolderPossible())
        QSKIP("needs root for a folder that belongs to root; the read-only row covers an ordinary user");
    lockInstallDir(rootsFolder);
    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#445566"), QStringLiteral("true")});
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.lines.value(0), userFile);
    QVERIFY(!QFile::exists(installDir->filePath(QStringLiteral("Velloran.ini"))));
    QVERIFY(!QFile::exists(homeDir->filePath(QStringLiteral(".config"))));
    const QByteArray contents = fileBytes(userFile);
    QVERIFY(contents.startsWith("[General]\ncolor=@Variant("));
    QVERIFY(contents.endsWith("rainbow=true\n"));

    // The next start reads the choice back from the same place, and so
    // does one after the folder became the user's to write: a choice is
    // not lost to a file beside the program that a start could now make.
    const QStringList stored{userFile, QStringLiteral("#ff445566"), QStringLiteral("true")};
    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 3), stored);
    makeUserOwned(installDir->path());
    QVERIFY(QFile::setPermissions(installDir->path(), QFile::permissions(installDir->path()) | QFileDevice::WriteOwner));
    loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 3), stored);
    QCOMPARE(QDir(installDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("settingsprobe")});
}

void TestSettingsPath::configHomeUnsetMeansDotConfig()
{
    configHome.clear();
    lockInstallDir(false);
    const QString dotConfig = homeDir->filePath(QStringLiteral(".config/Velloran/Velloran.ini"));
    const ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#445566"), QStringLiteral("true")});
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.lines.value(0), dotConfig);
    QVERIFY(fileBytes(dotConfig).endsWith("rainbow=true\n"));
    const ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 3).join(QLatin1Char(' ')), dotConfig + QStringLiteral(" #ff445566 true"));
}

void TestSettingsPath::writableFileInLockedFolder_data()
{
    addLockedFolders();
}

void TestSettingsPath::writableFileInLockedFolder()
{
    QFETCH(bool, rootsFolder);
    if (rootsFolder && !rootsFolderPossible())
        QSKIP("needs root for a folder that belongs to root; the read-only row covers an ordinary user");
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    const QByteArray deployed("[General]\ncolor=red\n");
    QFile file(beside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(deployed);
    file.close();
    makeUserOwned(beside);
    lockInstallDir(rootsFolder);

    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 2), (QStringList{beside, QStringLiteral("#ffff0000")}));

    const QString written = rootsFolder ? userFile : beside;
    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#00ff00"), QStringLiteral("false")});
    QCOMPARE(saved.lines.value(0), written);
    QVERIFY(fileBytes(written).endsWith("rainbow=false\n"));
    if (rootsFolder)
        QCOMPARE(fileBytes(beside), deployed);
    else
        QVERIFY(!QFile::exists(userFile));

    loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 2), (QStringList{written, QStringLiteral("#ff00ff00")}));
}

void TestSettingsPath::readOnlyFileFallsBackToUserConfig()
{
    makeUserOwned(installDir->path());
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    QFile file(beside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\ncolor=red\n");
    file.close();
    makeReadOnly(beside);

    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#0000ff"), QStringLiteral("true")});
    QCOMPARE(saved.lines.value(0), userFile);
    QVERIFY(QFile::exists(userFile));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[General]\ncolor=red\n"));

    // The file the user cannot write is no longer what the next start reads.
    const ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 2), (QStringList{userFile, QStringLiteral("#ff0000ff")}));
}

void TestSettingsPath::portableCopyKeepsItsOwnFile()
{
    // A copy in a folder of the user's own, and the user's file of an
    // installed copy: each keeps to its own.
    makeUserOwned(installDir->path());
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    QVERIFY(writeFileBytes(beside, "[General]\ncolor=red\n"));
    makeUserOwned(beside);
    const QByteArray installed("[General]\ncolor=#0000ff\n");
    QVERIFY(writeFileBytes(userFile, installed));

    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 2), (QStringList{beside, QStringLiteral("#ffff0000")}));
    const ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#00ff00"), QStringLiteral("false")});
    QCOMPARE(saved.lines.value(0), beside);
    QCOMPARE(fileBytes(userFile), installed);
    loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.mid(0, 2), (QStringList{beside, QStringLiteral("#ff00ff00")}));
}

void TestSettingsPath::readOnlyInstallCarriesSettings_data()
{
    // Whether the user already has a file of their own, and what is read.
    QTest::addColumn<bool>("userChoice");
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("rainbow");
    QTest::newRow("administrator's file alone") << false << "#ffff0000" << true;
    QTest::newRow("the user's own file as well") << true << "#ff0000ff" << false;
}

void TestSettingsPath::readOnlyInstallCarriesSettings()
{
    QFETCH(bool, userChoice);
    QFETCH(QString, color);
    QFETCH(bool, rainbow);

    // An administrator's file beside a saver that nobody else may write.
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    const QByteArray deployed("[General]\ncolor=red\nrainbow=true\n");
    QFile file(beside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(deployed), qint64(deployed.size()));
    file.close();
    makeReadOnly(beside);
    makeReadOnly(installDir->path());
    // So that the folder can be removed again by an owner who is not root.
    const auto writableAgain = qScopeGuard([this] {
        QFile::setPermissions(installDir->path(), QFile::permissions(installDir->path()) | QFileDevice::WriteOwner);
    });

    if (userChoice) {
        QVERIFY(QDir().mkpath(QFileInfo(userFile).absolutePath()));
        QFile own(userFile);
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("[General]\ncolor=#0000ff\nrainbow=false\n");
        own.close();
        for (const QString &path : {configHome, QFileInfo(userFile).absolutePath(), userFile})
            makeUserOwned(path);
    }
    const QString flag = rainbow ? QStringLiteral("true") : QStringLiteral("false");
    const QString source = userChoice ? userFile : beside;

    const ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.exitCode, 0);
    QCOMPARE(loaded.lines.mid(0, 3), (QStringList{source, color, flag}));
    // The saver window and the settings dialog read the same, and the
    // dialog stores the user's new choice in the user's own file.
    const ProbeRun both = runProbe({QStringLiteral("both"), QStringLiteral("#00ff00"), QStringLiteral("false")});
    QCOMPARE(both.exitCode, 0);
    QCOMPARE(both.lines.mid(0, 6), (QStringList{source, color, flag, color, flag, userFile}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), deployed);
    file.close();

    // From then on the user's choice wins.
    const ProbeRun next = runProbe({QStringLiteral("load")});
    QCOMPARE(next.lines.mid(0, 3), (QStringList{userFile, QStringLiteral("#ff00ff00"), QStringLiteral("false")}));
}

void TestSettingsPath::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("contents");
    // How Velloran.ini sits beside the executable: "file" (the user's own),
    // "unreadable" (root's, 0600), "write-only" (the user's, 0200) or
    // "directory".
    QTest::addColumn<QString>("kind");
    // What both the saver window and the dialog read: #aarrggbb or "invalid".
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("rainbow");
    QTest::addColumn<bool>("savedBeside");

    QByteArray garbage(4096, '\0');
    QRandomGenerator bytes(13);
    for (char &byte : garbage)
        byte = char(bytes.bounded(256));
    QTest::newRow("binary garbage") << garbage << "file" << "invalid" << false << true;

    // A colour's type and spec, and none of its channels.
    const QByteArray cut = "\\0\\0\\0\\x43\\x1";
    QTest::newRow("@Variant( without its end")
        << "[General]\ncolor=@Variant(" + cut + "\nrainbow=true\n" << "file" << "invalid" << true << true;
    // Channels past the end of the data read as 0.
    QTest::newRow("@Variant( with its data cut short")
        << "[General]\ncolor=@Variant(" + cut + ")\nrainbow=true\n" << "file" << "#00000000" << true << true;
    QTest::newRow("bare @Variant(") << QByteArray("[General]\ncolor=@Variant(\n[Other]\nkey=value\n") << "file"
                                    << "invalid" << false << true;
    // A colour spec the toolkit does not know reads as black.
    QTest::newRow("colour of an unknown spec")
        << escapedVariant(QByteArray::fromHex("00000043" "09" "ffff" "ffff" "0000" "0000" "0000"))
               .prepend("[General]\ncolor=") << "file" << "#ff000000" << false << true;
    QTest::newRow("variant of a number") << "[General]\ncolor=" + storedVariant(7) + "\nrainbow=true\n" << "file"
                                         << "invalid" << true << true;
    QTest::newRow("variant of a point") << "[General]\ncolor=" + storedVariant(QPoint(1, 2)) + "\n" << "file"
                                        << "invalid" << false << true;
    // A text variant is read as any hand-written text.
    QTest::newRow("variant of a colour name")
        << "[General]\ncolor=" + storedVariant(QStringLiteral("red")) + "\n" << "file" << "#ffff0000" << false << true;

    QByteArray big("[General]\ncolor=#00ff00\nrainbow=true\n[Bulk]\n");
    const QByteArray line = '=' + QByteArray(64 * 1024, 'x') + '\n';
    for (int i = 0; big.size() < 50 * 1024 * 1024; ++i)
        big += "k" + QByteArray::number(i) + line;
    QTest::newRow("50 MB") << big << "file" << "#ff00ff00" << true << true;

    // The settings class takes the last of several values, and merges a
    // section given twice.
    QTest::newRow("duplicate keys")
        << QByteArray("[General]\ncolor=red\nrainbow=false\nzeal=1\ncolor=#0000ff\nrainbow=true\nzeal=2\n") << "file"
        << "#ff0000ff" << true << true;
    QTest::newRow("section twice") << QByteArray("[General]\ncolor=red\n[Other]\nkey=value\n[General]\nrainbow=true\n")
                                   << "file" << "#ffff0000" << true << true;
    QTest::newRow("no [General]") << QByteArray("color=red\nrainbow=true\n[Other]\nkey=value\n") << "file"
                                  << "#ffff0000" << true << true;
    QTest::newRow("keys in another section") << QByteArray("[Other]\ncolor=red\nrainbow=true\n") << "file" << "invalid"
                                             << false << true;
    // The settings class takes [general] for its own [General].
    QTest::newRow("[general] in lower case") << QByteArray("[general]\ncolor=red\nrainbow=true\n") << "file"
                                             << "#ffff0000" << true << true;
    QTest::newRow("CR LF") << QByteArray("[General]\r\ncolor=red\r\nrainbow=true\r\n[Other]\r\nkey=value\r\n") << "file"
                           << "#ffff0000" << true << true;
    QTest::newRow("CR LF and LF mixed") << QByteArray("[General]\r\ncolor=red\nrainbow=true\r\n[Other]\nkey=value\r\n")
                                        << "file" << "#ffff0000" << true << true;
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xef\xbb\xbf[General]\ncolor=red\nrainbow=true\n") << "file"
                                           << "#ffff0000" << true << true;

    // Where nothing can be read, the user's own file takes over with the
    // defaults.
    QTest::newRow("directory") << QByteArray() << "directory" << "#ffffffff" << false << false;
    QTest::newRow("unreadable") << QByteArray("[General]\ncolor=red\nrainbow=true\n[Other]\nkey=value\n")
                                << "unreadable" << "#ffffffff" << false << false;
    QTest::newRow("write-only") << QByteArray("[General]\ncolor=red\nrainbow=true\n[Other]\nkey=value\n")
                                << "write-only" << "#ffffffff" << false << false;
}

void TestSettingsPath::malformedFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, kind);
    QFETCH(QString, color);
    QFETCH(bool, rainbow);
    QFETCH(bool, savedBeside);
#if defined(__SANITIZE_ADDRESS__)
    // The normal tree runs it, in seconds.
    if (contents.size() > 10 * 1024 * 1024)
        QSKIP("under the sanitizers' slow unwinder, which traces the toolkit's leaks, the settings class reading "
              "UTF-8 takes over 4 minutes for a 50 MB file");
#endif

    makeUserOwned(installDir->path());
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    if (kind == QLatin1String("unreadable") && !Unprivileged::switchesUser())
        QSKIP("needs root for a file that belongs to root; the write-only row covers an ordinary user");
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(beside));
    } else {
        QFile file(beside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), qint64(contents.size()));
        file.close();
        if (kind != QLatin1String("unreadable"))
            makeUserOwned(beside);
        QFileDevice::Permissions mode = QFileDevice::WriteOwner;
        if (kind != QLatin1String("write-only"))
            mode |= QFileDevice::ReadOwner;
        if (kind == QLatin1String("file"))
            mode |= QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(beside, mode));
    }
    const QVariantMap others = otherEntries(beside);

    // The saver window reads the file, then the dialog reads it and stores
    // a new choice when it closes.
    const ProbeRun run = runProbe({QStringLiteral("both"), QStringLiteral("#123456"), QStringLiteral("true")});
    QCOMPARE(run.exitCode, 0);
    // Whatever is beside the program is read, there being nothing else.
    QCOMPARE(run.lines.value(0), beside);
    QCOMPARE(run.lines.value(5), savedBeside ? beside : userFile);
    const QString flag = rainbow ? QStringLiteral("true") : QStringLiteral("false");
    // The saver window's reading, then the dialog's.
    QCOMPARE(run.lines.mid(1, 4).join(QLatin1Char(' ')), QStringList({color, flag, color, flag}).join(QLatin1Char(' ')));

    const QString saved = savedBeside ? beside : userFile;
    {
        QSettings stored(saved, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("color")).value<QColor>(), QColor(0x12, 0x34, 0x56));
        QCOMPARE(stored.value(QStringLiteral("rainbow")).toString(), QStringLiteral("true"));
    }
    if (savedBeside) {
        // All kept; a value that is not UTF-8 is read as replacement
        // characters, which do not read back the same from a file that
        // holds other bytes that are not UTF-8 either.
        QCOMPARE(otherEntries(beside).keys(), others.keys());
        QEXPECT_FAIL("binary garbage", "values that are not UTF-8 are not kept byte for byte", Continue);
        QCOMPARE(otherEntries(beside), others);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QFileInfo(beside).isDir());
    } else {
        // Untouched. A write-only file is so to the test too when the test
        // is its owner: readable only while it reads.
        // (The "User" flags say what the test may do; they would set the owner's bits.)
        const QFileDevice::Permissions mode = QFileInfo(beside).permissions()
            & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QVERIFY(QFile::setPermissions(beside, mode | QFileDevice::ReadOwner));
        QCOMPARE(fileBytes(beside), contents);
        QVERIFY(QFile::setPermissions(beside, mode));
    }

    // The next start finds the choice.
    const ProbeRun next = runProbe({QStringLiteral("load")});
    QCOMPARE(next.lines.mid(0, 3).join(QLatin1Char(' ')), saved + QStringLiteral(" #ff123456 true"));
}

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"
