#include "filebytes.h"
#include "winesession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
const char zipName[] = "Velloran-" VELLORAN_VERSION "-windows-x64.zip";

struct Run
{
    bool ok = false;
    QByteArray output;
};

Run run(const QString &program, const QStringList &arguments, const QString &folder = QString(),
        int timeoutMs = 60000)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
    }
    result.output = process.readAll();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

// Runs cpack -G ZIP in a Windows build folder; returns the zip's path, or an
// empty string after a failure, with cpack's words in output.
QString pack(const QString &folder, QByteArray *output)
{
    const QString zip = folder + QLatin1Char('/') + QLatin1String(zipName);
    QFile::remove(zip);
    const Run cpack = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("ZIP")}, folder, 300000);
    *output = cpack.output;
    return cpack.ok && QFile::exists(zip) ? zip : QString();
}

QByteArray member(const QString &zip, const QString &name)
{
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name}).output;
}
} // namespace

class TestWindowsPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contents();
    void reproducible();

private:
    QString build;
    QString zip;
};

void TestWindowsPackage::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    build = QFileInfo(WineSession::scrFile()).absolutePath();
    QByteArray output;
    zip = pack(build, &output);
    QVERIFY2(!zip.isEmpty(), output.constData());
}

void TestWindowsPackage::contents()
{
    const Run list = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    QVERIFY2(list.ok, list.output.constData());
    QStringList names = QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("LICENSE"), QStringLiteral("README.txt"), QStringLiteral("Velloran.scr")}));

    QCOMPARE(member(zip, QStringLiteral("Velloran.scr")), fileBytes(WineSession::scrFile()));
    QCOMPARE(member(zip, QStringLiteral("LICENSE")), fileBytes(QStringLiteral(VELLORAN_SOURCE_DIR "/LICENSE")));

    // Notepad of old shows a file with bare LFs on one line.
    const QByteArray readme = member(zip, QStringLiteral("README.txt"));
    QVERIFY(readme.startsWith("Velloran " VELLORAN_VERSION ","));
    QVERIFY(readme.endsWith("\r\n"));
    QCOMPARE(readme.count('\n'), readme.count("\r\n"));
    QCOMPARE(readme.count('\r'), readme.count("\r\n"));
    for (const char *needed : {"\"Install\"", "C:\\Windows\\System32", "%LOCALAPPDATA%\\Velloran", "Unblock",
                               "Remove it"})
        QVERIFY2(readme.contains(needed), needed);
}

void TestWindowsPackage::reproducible()
{
    // A second build of the same sources, from scratch in another folder.
    const QString again = QStringLiteral(VELLORAN_WINDOWS_DIR "/build-again");
    QDir(again).removeRecursively();
    const QString qt = QString::fromLocal8Bit(fileBytes(QStringLiteral(VELLORAN_WINDOWS_DIR "/qt")).trimmed());
    QStringList arguments{QStringLiteral("-B"), again};
    if (!qt.isEmpty())
        arguments.append(qt);
    const Run built = run(QStringLiteral(VELLORAN_SOURCE_DIR "/scripts/build-windows.sh"), arguments, QString(),
                          1200000);
    QVERIFY2(built.ok, built.output.right(4000).constData());
    QByteArray output;
    const QString second = pack(again, &output);
    QVERIFY2(!second.isEmpty(), output.constData());
    const QByteArray first = fileBytes(zip);
    QVERIFY(!first.isEmpty());
    QVERIFY2(fileBytes(second) == first, "the two zips differ");
    QDir(again).removeRecursively();
}

QTEST_GUILESS_MAIN(TestWindowsPackage)
#include "tst_windows_package.moc"
