#include "filebytes.h"
#include "rain/settingsfile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
const QList<QPair<QString, QVariant>> whiteRain{{QStringLiteral("color"), QVariant(QColor(Qt::white))},
                                               {QStringLiteral("rainbow"), QVariant(false)}};
const QByteArray whiteRainBytes("[General]\n"
                                "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                                "rainbow=false\n");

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
    QTest::addColumn<QString>("besideKind");
    QTest::addColumn<bool>("userExists");
    QTest::addColumn<bool>("readsBeside");
    QTest::newRow("nothing yet: the place a store tries first") << "none" << false << true;
    QTest::newRow("a portable copy's own file") << "file" << false << true;
    // An installed copy's choice does not cover a portable copy's own.
    QTest::newRow("its own file and the user's") << "file" << true << true;
    // A choice stored while the folder could not be written.
    QTest::newRow("the user's file alone") << "none" << true << false;
    QTest::newRow("a folder in the way, and the user's file") << "directory" << true << false;
    QTest::newRow("a folder in the way alone") << "directory" << false << true;
}

void TestSettingsFile::readPath()
{
    QFETCH(QString, besideKind);
    QFETCH(bool, userExists);
    QFETCH(bool, readsBeside);
    if (besideKind == QLatin1String("file"))
        QVERIFY(writeFileBytes(beside, "[General]\ncolor=red\n"));
    if (besideKind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(beside));
    if (userExists)
        QVERIFY(writeFileBytes(userFile, "[General]\ncolor=blue\n"));
    const QStringList before = QDir(program->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    SettingsFile file(program->path(), userFile);
    QCOMPARE(file.readPath(), readsBeside ? beside : userFile);
    // Reading made nothing beside the program.
    QCOMPARE(QDir(program->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Decided once: the user's file coming or going later does not move it.
    if (readsBeside)
        QVERIFY(writeFileBytes(userFile, "[General]\n"));
    else
        QVERIFY(QFile::remove(userFile));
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

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
