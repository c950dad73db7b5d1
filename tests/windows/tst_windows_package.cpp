/*
 * Packs the built Windows screen saver into a zip with cpack and checks the result: which files it
 * holds, what they contain, and whether a second build from scratch gives the same bytes. The
 * set-up step packs once, in the folder of the .scr, and leaves the zip's path in a field that
 * both tests read. Qt Test runs that step first, and a skip or failure there keeps the tests from
 * running. The checks on the zip's inside go through unzip, while the comparison of two zips takes
 * their bytes whole.
 */
#include "filebytes.h"
#include "command.h"
#include "winesession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
const char zipName[] = "Velloran-" VELLORAN_VERSION "-windows-x64.zip";

// Runs cpack -G ZIP in a Windows build folder; returns the zip's path, or an
// empty string after a failure, with cpack's words in output.
QString pack(const QString &folder, QByteArray *output)
{
    const QString zip = folder + QLatin1Char('/') + QLatin1String(zipName);
    // An old zip goes first, so that the exists check below speaks of this run's zip and not of
    // one left by an earlier run.
    QFile::remove(zip);
    const CommandResult cpack = runCommand(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("ZIP")}, 300000,
                                           QProcessEnvironment::systemEnvironment(), folder);
    *output = cpack.output;
    return cpack.exitCode == 0 && QFile::exists(zip) ? zip : QString();
}

// The contents of one file in the zip: unzip's -p writes the bare bytes, without names or
// headings. The exit code is dropped here, so a failed unzip shows only when the caller checks the
// bytes.
QByteArray member(const QString &zip, const QString &name)
{
    return runCommand(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name}).output;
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
    // cpack takes its configuration from the folder it runs in, so it must run in the build
    // folder, where the .scr lies.
    build = QFileInfo(WineSession::scrFile()).absolutePath();
    QByteArray output;
    zip = pack(build, &output);
    QVERIFY2(!zip.isEmpty(), output.constData());
}

void TestWindowsPackage::contents()
{
    const CommandResult list = runCommand(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    QVERIFY2(list.exitCode == 0, list.output.constData());
    QStringList names = QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    // Sorted, so the order inside the zip does not count, but the list must match exactly: one
    // more entry fails as surely as a missing one.
    QCOMPARE(names, (QStringList{QStringLiteral("LICENSE"), QStringLiteral("README.txt"), QStringLiteral("Velloran.scr")}));

    QCOMPARE(member(zip, QStringLiteral("Velloran.scr")), fileBytes(WineSession::scrFile()));
    QCOMPARE(member(zip, QStringLiteral("LICENSE")), fileBytes(QStringLiteral(VELLORAN_SOURCE_DIR "/LICENSE")));

    // Notepad of old shows a file with bare LFs on one line.
    const QByteArray readme = member(zip, QStringLiteral("README.txt"));
    QVERIFY(readme.startsWith("Velloran " VELLORAN_VERSION ","));
    QVERIFY(readme.endsWith("\r\n"));
    // Both counts must equal the number of CRLF pairs, which rules out a lone LF and a lone CR.
    // "a\r\nb\n" has two LFs but one pair and fails here.
    QCOMPARE(readme.count('\n'), readme.count("\r\n"));
    QCOMPARE(readme.count('\r'), readme.count("\r\n"));
    for (const char *needed : {"\"Install\"", "C:\\Windows\\System32", "%LOCALAPPDATA%\\Velloran", "Unblock",
                               "Remove it", "%LOCALAPPDATA%\\Programs\\Velloran", "from System32 alone"})
        QVERIFY2(readme.contains(needed), needed);
}

void TestWindowsPackage::reproducible()
{
    // A second build of the same sources against the same Qt, from scratch
    // in another folder, by a builder with another home.
    const QString again = QStringLiteral(VELLORAN_WINDOWS_DIR "/build-again");
    // A run that failed before its last line leaves this folder behind; with old objects in it,
    // the build would not be from scratch.
    QDir(again).removeRecursively();
    const QString script = QStringLiteral(VELLORAN_SOURCE_DIR "/scripts/build-windows.sh");
    QString qt = QString::fromLocal8Bit(fileBytes(QStringLiteral(VELLORAN_WINDOWS_DIR "/qt")).trimmed());
    if (qt.isEmpty()) {
        // A Qt found in the first builder's cache is named; the archive
        // beside the repository is found from any home.
        const QString found = QString::fromLocal8Bit(runCommand(script, {QStringLiteral("--find-qt")}).output.trimmed());
        // Only a folder is passed on. After other output qt stays empty, and the script runs
        // without a Qt argument.
        if (QFileInfo(found).isDir())
            qt = found;
    }
    QStringList arguments{QStringLiteral("-B"), again};
    if (!qt.isEmpty())
        arguments.append(qt);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // XDG_CACHE_HOME takes precedence over .cache in HOME, so left in place it would lead the
    // second build back to the first builder's cache.
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    const CommandResult built = runCommand(script, arguments, 1200000, environment);
    QVERIFY2(built.exitCode == 0, built.output.right(4000).constData());
    // Compared before packing, so a difference in the program is told apart from one that only the
    // packing brings in.
    QVERIFY2(fileBytes(again + QStringLiteral("/Velloran.scr")) == fileBytes(WineSession::scrFile()),
             "the two Velloran.scr differ");
    QByteArray output;
    const QString second = pack(again, &output);
    QVERIFY2(!second.isEmpty(), output.constData());
    const QByteArray first = fileBytes(zip);
    // Two empty byte arrays would also compare equal below.
    QVERIFY(!first.isEmpty());
    QVERIFY2(fileBytes(second) == first, "the two zips differ");
    // A failed check returns before this line, so the second build then stays on disk.
    QDir(again).removeRecursively();
}

QTEST_GUILESS_MAIN(TestWindowsPackage)
#include "tst_windows_package.moc"
