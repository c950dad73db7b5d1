#include "filebytes.h"
#include "settings/settingsfile.h"
#include "settings/wholefilestore.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QList<QPair<QString, QVariant>> whiteRain{{QStringLiteral("color"), QVariant(QColor(Qt::white))},
                                               {QStringLiteral("rainbow"), QVariant(false)}};
const QByteArray whiteRainBytes("[General]\n"
                                "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                                "rainbow=false\n");

// Lays out an installed Velloran under prefix, as `cmake --install` does:
// bin/ for the program and, beside it, the install's other files. Returns
// the program's folder.
QString installUnder(const QString &prefix)
{
    const QString bin = prefix + QStringLiteral("/bin");
    if (!QDir().mkpath(bin)
        || !writeFileBytes(prefix + QStringLiteral("/share/applications/velloran-settings.desktop"),
                           "[Desktop Entry]\n"))
        return QString();
    return bin;
}
} // namespace

// Where the settings are read and stored, decided from the files alone.
// Here the test's own account runs the rules, so every file it made is its
// to write; tst_settingspath runs them as a user who cannot write.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void systemFolders_data();
    void systemFolders();
    void readPath_data();
    void readPath();
    void storeBesideTheProgram();
    void storeFallsBackToUserFile();
    void systemFolderIsOnlyRead();
    void installedProgramStoresInUserFile_data();
    void installedProgramStoresInUserFile();
    void userFileLocation_data();
    void userFileLocation();
    void failedStoreSaysWhereAndWhy_data();
    void failedStoreSaysWhereAndWhy();
    void storeKeepsTheOwner_data();
    void storeKeepsTheOwner();
    void sameTextInBothQtMajors_data();
    void sameTextInBothQtMajors();

private:
    QScopedPointer<QTemporaryDir> program;
    QScopedPointer<QTemporaryDir> config;
    QString beside;
    QString userFile;
};

void TestSettingsFile::init()
{
    program.reset(new QTemporaryDir);
    config.reset(new QTemporaryDir);
    QVERIFY(program->isValid() && config->isValid());
    beside = program->filePath(QStringLiteral("Velloran.ini"));
    userFile = config->filePath(QStringLiteral("Velloran/Velloran.ini"));
}

void TestSettingsFile::systemFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("under /opt, missing") << "/opt/velloran-nowhere" << true;
    QTest::newRow("a name that only starts like /usr") << "/usr-velloran-nowhere" << false;
    QTest::newRow("a folder of the test's own") << "own" << false;
    QTest::newRow("a link to /usr/bin") << "link" << true;
    QTest::newRow("another account's folder") << "other" << true;
    QTest::newRow("under %ProgramFiles%") << "programfiles" << true;
}

void TestSettingsFile::systemFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, system);
    const auto unset = qScopeGuard([] { qunsetenv("ProgramFiles"); });
    if (folder == QLatin1String("own")) {
        folder = program->path();
    } else if (folder == QLatin1String("link")) {
        folder = program->filePath(QStringLiteral("bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), folder));
    } else if (folder == QLatin1String("other")) {
        // Root hands a folder to nobody; to anyone else, / is root's.
        if (geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(program->path()).constData(), 65534, 65534), 0);
        folder = geteuid() == 0 ? program->path() : QStringLiteral("/");
    } else if (folder == QLatin1String("programfiles")) {
        // Windows names its program folders in the environment.
        qputenv("ProgramFiles", QFile::encodeName(program->path()));
        folder = program->filePath(QStringLiteral("Velloran"));
    }
    QCOMPARE(SettingsFile::isSystemFolder(folder), system);
}

void TestSettingsFile::readPath_data()
{
    // What is beside the program ("none", "file" or "directory"), whether
    // the user has a file, and which of the two is read.
    // Whether the program is an installed one in a prefix of the user's
    // own (~/.local/bin), rather than a portable copy in a folder of its own.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("besideKind");
    QTest::addColumn<bool>("userExists");
    QTest::addColumn<bool>("readsBeside");
    QTest::newRow("nothing yet: the place a store tries first") << false << "none" << false << true;
    QTest::newRow("a portable copy's own file") << false << "file" << false << true;
    // An installed copy's choice does not cover a portable copy's own.
    QTest::newRow("its own file and the user's") << false << "file" << true << true;
    // A choice stored while the folder could not be written.
    QTest::newRow("the user's file alone") << false << "none" << true << false;
    QTest::newRow("a folder in the way, and the user's file") << false << "directory" << true << false;
    QTest::newRow("a folder in the way alone") << false << "directory" << false << true;
    // Installed in ~/.local, a folder on PATH that the user may write: the
    // user's file, as for any installed program; a file an earlier version
    // left beside it is only a starting point.
    QTest::newRow("~/.local/bin, nothing yet") << true << "none" << false << false;
    QTest::newRow("~/.local/bin, the user's file") << true << "none" << true << false;
    QTest::newRow("~/.local/bin, a file left beside it") << true << "file" << false << true;
    QTest::newRow("~/.local/bin, a file beside it and the user's") << true << "file" << true << false;
}

void TestSettingsFile::readPath()
{
    QFETCH(bool, installed);
    QFETCH(QString, besideKind);
    QFETCH(bool, userExists);
    QFETCH(bool, readsBeside);
    QString folder = program->path();
    if (installed) {
        folder = installUnder(program->filePath(QStringLiteral(".local")));
        QVERIFY(!folder.isEmpty());
        beside = folder + QStringLiteral("/Velloran.ini");
    }
    if (besideKind == QLatin1String("file"))
        QVERIFY(writeFileBytes(beside, "[General]\ncolor=red\n"));
    if (besideKind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(beside));
    if (userExists)
        QVERIFY(writeFileBytes(userFile, "[General]\ncolor=blue\n"));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    SettingsFile file(folder, userFile);
    QCOMPARE(file.readPath(), readsBeside ? beside : userFile);
    // Reading made nothing beside the program.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Decided once: the user's file coming or going later does not move it,
    // nor does a file beside the program.
    if (readsBeside)
        QVERIFY(writeFileBytes(userFile, "[General]\n"));
    else if (userExists)
        QVERIFY(QFile::remove(userFile));
    else
        QVERIFY(writeFileBytes(beside, "[General]\n"));
    QCOMPARE(file.readPath(), readsBeside ? beside : userFile);
}

void TestSettingsFile::storeBesideTheProgram()
{
    SettingsFile file(program->path(), userFile);
    QCOMPARE(file.store(whiteRain), beside);
    QCOMPARE(fileBytes(beside), whiteRainBytes);
    QVERIFY(!QFileInfo::exists(config->filePath(QStringLiteral("Velloran"))));
    QCOMPARE(file.readPath(), beside);
    QCOMPARE(SettingsFile(program->path(), userFile).readPath(), beside);
}

void TestSettingsFile::storeFallsBackToUserFile()
{
    // A folder where the file should be cannot be written as one.
    QVERIFY(QDir().mkdir(beside));
    SettingsFile file(program->path(), userFile);
    QCOMPARE(file.readPath(), beside);
    QCOMPARE(file.store(whiteRain), userFile);
    QCOMPARE(fileBytes(userFile), whiteRainBytes);
    QVERIFY(QFileInfo(beside).isDir());
    // From then on, in this process and the next, the user's file is it.
    QCOMPARE(file.readPath(), userFile);
    QDir(beside).removeRecursively();
    QCOMPARE(file.store(whiteRain), userFile);
    QVERIFY(!QFileInfo::exists(beside));
    QCOMPARE(SettingsFile(program->path(), userFile).readPath(), userFile);
}

void TestSettingsFile::systemFolderIsOnlyRead()
{
    // Even for root, who could write there.
    const QString systemFolder = QStringLiteral("/usr/local/bin");
    const QString systemFile = systemFolder + QStringLiteral("/Velloran.ini");
    if (QFileInfo::exists(systemFile))
        QSKIP("/usr/local/bin/Velloran.ini exists: an administrator's, left alone");
    const auto removeStray = qScopeGuard([&] { QFile::remove(systemFile); });
    SettingsFile file(systemFolder, userFile);
    QCOMPARE(file.readPath(), userFile);
    QCOMPARE(file.store(whiteRain), userFile);
    QVERIFY(!QFileInfo::exists(systemFile));
    QCOMPARE(fileBytes(userFile), whiteRainBytes);
}

void TestSettingsFile::installedProgramStoresInUserFile_data()
{
    // Where the program lies below the test's folder, and whether the
    // install's other files are there beside its bin/.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("installFiles");
    QTest::addColumn<bool>("storesBeside");
    QTest::newRow("~/.local/bin") << ".local/bin" << true << false;
    QTest::newRow("another prefix of the user's own") << "opt/velloran/bin" << true << false;
    // A folder that only happens to be called bin is no install.
    QTest::newRow("a portable copy in a folder named bin") << "velloran/bin" << false << true;
    QTest::newRow("a portable copy in a folder of its own") << "velloran" << false << true;
}

// An installed program never writes beside itself, even where it could:
// its folder is on PATH.
void TestSettingsFile::installedProgramStoresInUserFile()
{
    QFETCH(QString, folder);
    QFETCH(bool, installFiles);
    QFETCH(bool, storesBeside);
    const QString bin = program->filePath(folder);
    QVERIFY(QDir().mkpath(bin));
    if (installFiles)
        QCOMPARE(installUnder(QFileInfo(bin).path()), bin);
    beside = bin + QStringLiteral("/Velloran.ini");

    SettingsFile file(bin, userFile);
    const QString written = storesBeside ? beside : userFile;
    QCOMPARE(file.store(whiteRain), written);
    QCOMPARE(fileBytes(written), whiteRainBytes);
    QCOMPARE(QFileInfo::exists(storesBeside ? userFile : beside), false);
    QCOMPARE(SettingsFile(bin, userFile).readPath(), written);
}

void TestSettingsFile::userFileLocation_data()
{
    // The two variables (null: unset), and the file expected, with HOME
    // standing for the home folder (empty: there is no file of the user's).
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    const QByteArray unset;
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/xdg/config") << QByteArray("HOME")
                                     << "/xdg/config/Velloran/Velloran.ini";
    QTest::newRow("XDG_CONFIG_HOME unset") << unset << QByteArray("HOME") << "HOME/.config/Velloran/Velloran.ini";
    QTest::newRow("XDG_CONFIG_HOME empty") << QByteArray("") << QByteArray("HOME")
                                           << "HOME/.config/Velloran/Velloran.ini";
    // A relative one is ignored, as the XDG rule says: it would put the
    // file wherever the program was started.
    QTest::newRow("XDG_CONFIG_HOME relative") << QByteArray("config") << QByteArray("HOME")
                                              << "HOME/.config/Velloran/Velloran.ini";
    QTest::newRow("XDG_CONFIG_HOME ./") << QByteArray("./config") << QByteArray("HOME")
                                        << "HOME/.config/Velloran/Velloran.ini";
    // Without a home there is no folder of the user's: not /.config.
    QTest::newRow("HOME unset") << unset << unset << "";
    QTest::newRow("HOME empty") << unset << QByteArray("") << "";
    QTest::newRow("HOME relative") << unset << QByteArray("home") << "";
    QTest::newRow("XDG_CONFIG_HOME relative, HOME unset") << QByteArray("config") << unset << "";
    QTest::newRow("XDG_CONFIG_HOME alone") << QByteArray("/xdg/config") << unset
                                           << "/xdg/config/Velloran/Velloran.ini";
}

void TestSettingsFile::userFileLocation()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    const QByteArray homeFolder = QFile::encodeName(program->path());
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    const auto restore = qScopeGuard([&] {
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        if (hadHome)
            qputenv("HOME", savedHome);
        else
            qunsetenv("HOME");
    });
    auto set = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_CONFIG_HOME", configHome);
    set("HOME", home == "HOME" ? homeFolder : home);
    expected.replace(QStringLiteral("HOME"), program->path());
    QCOMPARE(SettingsFile::userFileLocation(), expected);
}

void TestSettingsFile::failedStoreSaysWhereAndWhy_data()
{
    // Ways to fail that hold for root too (the permission bits, which root
    // passes, are tst_settingsreadonly_e2e's, run as an ordinary user). The
    // program's folder ("portable" or "system"), what lies at the user's
    // file ("directory", "under a file" or "none": no folder of the user's),
    // and what the failures say, one entry per place tried.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("failures");
    QTest::newRow("folders in the way of both files")
        << "portable" << "directory" << QStringList{"BESIDE: ", "USER: "};
    QTest::newRow("the user's folder cannot be made")
        << "portable" << "under a file" << QStringList{"BESIDE: ", "USER: its folder could not be made"};
    QTest::newRow("installed, and no folder of the user's")
        << "system" << "none"
        << QStringList{"no file of the user's own: neither XDG_CONFIG_HOME nor HOME is an absolute path"};
}

void TestSettingsFile::failedStoreSaysWhereAndWhy()
{
    QFETCH(QString, folder);
    QFETCH(QString, user);
    QFETCH(QStringList, failures);
    const QString appDir = folder == QLatin1String("system") ? QStringLiteral("/usr/local/bin") : program->path();
    if (folder == QLatin1String("portable"))
        QVERIFY(QDir().mkdir(beside));
    if (user == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(userFile));
    } else if (user == QLatin1String("under a file")) {
        QVERIFY(writeFileBytes(config->filePath(QStringLiteral("file")), "x"));
        userFile = config->filePath(QStringLiteral("file/Velloran/Velloran.ini"));
    } else {
        userFile.clear();
    }
    const QStringList before = QDir(config->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    SettingsFile file(appDir, userFile);
    QCOMPARE(file.store(whiteRain), QString());
    const QStringList told = file.storeFailures();
    QCOMPARE(told.size(), failures.size());
    for (int i = 0; i < failures.size(); ++i) {
        QString expected = failures.at(i);
        expected.replace(QStringLiteral("BESIDE"), beside).replace(QStringLiteral("USER"), userFile);
        QVERIFY2(told.at(i).startsWith(expected), qPrintable(told.at(i)));
        // With the system's reason after the path.
        QVERIFY2(told.at(i).size() > expected.size() || !expected.endsWith(QLatin1String(": ")), qPrintable(told.at(i)));
    }
    QCOMPARE(QDir(config->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // A store that works again clears them.
    if (folder == QLatin1String("portable")) {
        QVERIFY(QDir(beside).removeRecursively());
        QCOMPARE(file.store(whiteRain), beside);
        QVERIFY(file.storeFailures().isEmpty());
    }
}

void TestSettingsFile::storeKeepsTheOwner_data()
{
    // A file replaced by someone other than its owner: the new file is made
    // by the writer. Root (the settings dialog or velloran-idle --enable run
    // with sudo) gives it back to the user, or the user's own stores fail
    // from then on; an ordinary writer, who may not give a file away, still
    // stores it. Who writes ("root", or "nobody" writing root's file that
    // all may write), the file's group (-1: its owner's; a group of no one
    // here needs no name), its mode, whether the path is a link to the file
    // elsewhere, and whether the file stays its owner's.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("keepsOwner");
    QTest::newRow("root replaces nobody's file") << "root" << -1 << 0640 << false << true;
    QTest::newRow("root replaces nobody's file in another group") << "root" << 4242 << 0640 << false << true;
    QTest::newRow("root replaces nobody's file through a link") << "root" << -1 << 0640 << true << true;
    QTest::newRow("nobody replaces root's file") << "nobody" << 4242 << 0666 << false << false;
}

void TestSettingsFile::storeKeepsTheOwner()
{
    QFETCH(QString, writer);
    QFETCH(int, group);
    QFETCH(int, mode);
    QFETCH(bool, link);
    QFETCH(bool, keepsOwner);
    if (geteuid() != 0)
        QSKIP("needs root: to own files for another user, and to write as root or as nobody");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("no user nobody to own or write the file");
    const bool byRoot = writer == QLatin1String("root");
    const uid_t uid = byRoot ? nobody->pw_uid : 0;
    const gid_t gid = group >= 0 ? gid_t(group) : byRoot ? nobody->pw_gid : 0;
    const QString target = link ? config->filePath(QStringLiteral("elsewhere/Velloran.ini")) : beside;
    QVERIFY(writeFileBytes(target, "[General]\ncolor=red\n"));
    if (link)
        QVERIFY(QFile::link(target, beside));
    const QByteArray native = QFile::encodeName(target);
    QCOMPARE(::chown(native.constData(), uid, gid), 0);
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);

    if (!byRoot)
        QCOMPARE(::chmod(QFile::encodeName(program->path()).constData(), 0777), 0);

    bool stored = false;
    {
        // Only the effective ids change: the real ones, root's, bring root
        // back.
        if (!byRoot) {
            QCOMPARE(::setegid(nobody->pw_gid), 0);
            QCOMPARE(::seteuid(nobody->pw_uid), 0);
        }
        const auto backToRoot = qScopeGuard([&] {
            if (!byRoot && (::seteuid(0) != 0 || ::setegid(0) != 0))
                qFatal("cannot become root again");
        });
        WholeFileStore store(beside);
        stored = store.write(whiteRainBytes);
        if (!stored)
            qWarning("%s", qPrintable(store.error()));
    }
    QVERIFY(stored);
    QCOMPARE(fileBytes(target), whiteRainBytes);
    struct stat after;
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_uid, keepsOwner ? uid : nobody->pw_uid);
    QCOMPARE(after.st_gid, keepsOwner ? gid : nobody->pw_gid);
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(QFileInfo(beside).isSymLink(), link);
    // The new file was put in place, not written over the old one.
    QCOMPARE(QDir(program->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Velloran.ini")});
}

// Text beyond ASCII in the entries the store keeps: the Qt 5 build read and
// wrote Latin-1 with escapes, the Qt 6 build reads and writes UTF-8. Both
// now store the same UTF-8 bytes, from a file either wrote.
void TestSettingsFile::sameTextInBothQtMajors_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray storedValue("[General]\n"
                                 "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                                 "name=Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93\n"
                                 "rainbow=false\n");
    QTest::newRow("a value, as Qt 5 wrote it") << QByteArray("[General]\nname=Gr\\xfc\\xdf\\x65 \\x2713\n")
                                               << storedValue;
    QTest::newRow("a value, as Qt 6 wrote it")
        << QByteArray("[General]\nname=Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93\n") << storedValue;
    const QByteArray storedGroup(whiteRainBytes + "\n[Gr%FC%DFe]\nschl%FCssel=\xc3\xa4\n");
    QTest::newRow("a group and key, as Qt 5 wrote them") << QByteArray("[Gr%FC%DFe]\nschl%FCssel=\\xe4\n")
                                                         << storedGroup;
    QTest::newRow("a group and key, as Qt 6 wrote them") << QByteArray("[Gr%FC%DFe]\nschl%FCssel=\xc3\xa4\n")
                                                         << storedGroup;
}

void TestSettingsFile::sameTextInBothQtMajors()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(writeFileBytes(beside, before));
    SettingsFile file(program->path(), userFile);
    QCOMPARE(file.store(whiteRain), beside);
    QCOMPARE(fileBytes(beside), after);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
