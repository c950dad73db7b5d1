#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// The probe runs as an ordinary user, for whom permission bits count.
const char unprivileged[] = "nobody";

struct ProbeRun
{
    int exitCode = -1;
    QStringList lines;
};
} // namespace

class TestSettingsPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writableFolderKeepsFileBesideExecutable();
    void readOnlyFolderFallsBackToUserConfig();
    void writableFileInReadOnlyFolderIsKept();
    void readOnlyFileFallsBackToUserConfig();

private:
    ProbeRun runProbe(const QStringList &arguments);
    void makeReadOnly(const QString &path);
    void makeUserOwned(const QString &path);

    QScopedPointer<QTemporaryDir> installDir;
    QScopedPointer<QTemporaryDir> homeDir;
    QString probe;
};

void TestSettingsPath::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root to run the probe as another user");
    QProcess check;
    check.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                            QStringLiteral("--clear-groups"), QStringLiteral("true")});
    QVERIFY2(check.waitForFinished(5000) && check.exitCode() == 0, "setpriv cannot switch to nobody");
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
}

void TestSettingsPath::makeUserOwned(const QString &path)
{
    QVERIFY(QProcess::execute(QStringLiteral("chown"), {QString::fromLatin1(unprivileged), path}) == 0);
}

void TestSettingsPath::makeReadOnly(const QString &path)
{
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther));
}

ProbeRun TestSettingsPath::runProbe(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homeDir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), homeDir->filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homeDir->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                         QStringLiteral("--clear-groups"), probe}
                                                 + arguments);
    ProbeRun run;
    if (!process.waitForFinished(20000))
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
    QVERIFY(!QFile::exists(homeDir->filePath(QStringLiteral(".config/Velloran/Velloran.ini"))));

    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.value(1), QStringLiteral("#ff112233"));
    QCOMPARE(loaded.lines.value(2), QStringLiteral("true"));
}

void TestSettingsPath::readOnlyFolderFallsBackToUserConfig()
{
    // Owned by root, 0755: the user cannot create a file here.
    const QString userFile = homeDir->filePath(QStringLiteral(".config/Velloran/Velloran.ini"));
    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#445566"), QStringLiteral("true")});
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.lines.value(0), userFile);
    QVERIFY(!QFile::exists(installDir->filePath(QStringLiteral("Velloran.ini"))));
    QFile file(userFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY(contents.startsWith("[General]\ncolor=@Variant("));
    QVERIFY(contents.endsWith("rainbow=true\n"));

    // The next start reads the choice back from the same place.
    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.value(0), userFile);
    QCOMPARE(loaded.lines.value(1), QStringLiteral("#ff445566"));
    QCOMPARE(loaded.lines.value(2), QStringLiteral("true"));
}

void TestSettingsPath::writableFileInReadOnlyFolderIsKept()
{
    const QString beside = installDir->filePath(QStringLiteral("Velloran.ini"));
    QFile file(beside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\ncolor=red\n");
    file.close();
    makeUserOwned(beside);

    ProbeRun loaded = runProbe({QStringLiteral("load")});
    QCOMPARE(loaded.lines.value(0), beside);
    QCOMPARE(loaded.lines.value(1), QStringLiteral("#ffff0000"));

    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#00ff00"), QStringLiteral("false")});
    QCOMPARE(saved.lines.value(0), beside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().endsWith("rainbow=false\n"));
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

    const QString userFile = homeDir->filePath(QStringLiteral(".config/Velloran/Velloran.ini"));
    ProbeRun saved = runProbe({QStringLiteral("save"), QStringLiteral("#0000ff"), QStringLiteral("true")});
    QCOMPARE(saved.lines.value(0), userFile);
    QVERIFY(QFile::exists(userFile));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[General]\ncolor=red\n"));
}

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"
