#include "command.h"
#include "debianpackage.h"
#include "filebytes.h"
#include "unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

#include <unistd.h>

// The Debian package as Debian's tools and a user see it: lintian's verdict,
// the same bytes from two build folders, and a removal that leaves nothing.

namespace {
// Info tags lintian may still report, each explained next to its packaging
// rule in cmake/install.cmake.
const QSet<QString> explainedInfoTags{QStringLiteral("hardening-no-fortify-functions")};

// The links through which screen-saver hosts find the installed program.
const QStringList hostLinks{QStringLiteral("/usr/libexec/xscreensaver/Velloran"),
                            QStringLiteral("/usr/libexec/xsecurelock/saver_velloran")};

// AppStream's description of Velloran, from which software centres list it.
const QString metainfo = QStringLiteral("/usr/share/metainfo/org.velloran.velloran.metainfo.xml");

// Whether AppStream, the library behind GNOME Software and KDE Discover, finds
// Velloran among what is installed: a query through a cache of its own, made
// afresh, so that the machine's cache is neither read nor written.
bool listedBySoftwareCentres()
{
    QTemporaryDir cache;
    const CommandResult get = runCommand(QStringLiteral("appstreamcli"),
                                         {QStringLiteral("get"), QStringLiteral("--no-cache"), QStringLiteral("--cachepath"),
                                          cache.path(), QStringLiteral("org.velloran.velloran")});
    return get.exitCode == 0 && get.output.contains("Identifier: org.velloran.velloran [desktop-application]");
}

// What differs between two packages, for the failure message: the files
// (their md5sums), else the archive's listing (names, order, modes, owners,
// mtimes), else the control fields, each line as the second package has it.
QByteArray differences(const QString &a, const QString &b)
{
    auto sums = [](const QString &deb) {
        QTemporaryDir control;
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), deb, control.path()});
        return fileBytes(control.filePath(QStringLiteral("md5sums"))).split('\n');
    };
    auto output = [](const QString &option) {
        return [option](const QString &deb) {
            return runCommand(QStringLiteral("dpkg-deb"), {option, deb}).output.split('\n');
        };
    };
    // The listing with mtimes to the second, which dpkg-deb --contents rounds
    // to the minute.
    auto listing = [](const QString &deb) {
        return runCommand(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                 QStringLiteral("dpkg-deb --fsys-tarfile \"$1\" | tar -tv --full-time"),
                                                 QStringLiteral("sh"), deb})
            .output.split('\n');
    };
    const std::function<QList<QByteArray>(const QString &)> views[] = {sums, listing, output(QStringLiteral("--info"))};
    for (const auto &view : views) {
        const QList<QByteArray> first = view(a);
        QByteArray differing;
        for (const QByteArray &line : view(b))
            if (!first.contains(line))
                differing += line + '\n';
        if (!differing.isEmpty())
            return differing;
    }
    return QByteArray("the same files, listing and control fields; the archives differ in their compression");
}
// A folder of links to every program of /usr/bin and /bin but one, to be
// PATH for cpack on a machine that lacks that program.
bool linkAllBut(const QString &missing, const QString &bin)
{
    for (const QString &folder : {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}) {
        for (const QFileInfo &program : QDir(folder).entryInfoList(QDir::Files | QDir::Executable)) {
            if (program.fileName() != missing)
                QFile::link(program.filePath(), QDir(bin).filePath(program.fileName()));
        }
    }
    return QFileInfo::exists(QDir(bin).filePath(QStringLiteral("dpkg-deb")));
}

// cpack of this build folder into out, with env.
CommandResult pack(const QString &out, const QProcessEnvironment &env)
{
    return runCommand(QStringLiteral(CPACK_COMMAND),
                      {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                       QStringLiteral(VELLORAN_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out},
                      120000, env);
}
} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lintian();
    void reproducible();
    void reproducibleWithoutGit();
    void appstream();
    void packingNeedsShlibdeps();
    void removeLeavesNothing();
    void leftoverOfAKilledRunIsRemoved();
    void unmarkedPackageStays();

private:
    DebianPackage package;
};

void TestPackage::initTestCase()
{
    if (::geteuid() == 0)
        QVERIFY2(package.removeLeftover(), qPrintable(package.error()));
    QVERIFY2(package.build(), qPrintable(package.error()));
}

void TestPackage::lintian()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed (scripts/deps.sh test installs it)");
    // lintian asks not to run as root.
    QTemporaryDir home;
    QVERIFY(home.isValid() && Unprivileged::own(home.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    const QStringList line = Unprivileged::command(
        QStringLiteral("lintian"), {QStringLiteral("--display-info"), QStringLiteral("--fail-on"),
                                    QStringLiteral("error,warning"), package.file()});
    const CommandResult result = runCommand(line.first(), line.mid(1), 300000, env);
    qInfo("lintian:\n%s", result.output.constData());

    // "E: velloran: tag [detail]"; only explained info tags may remain.
    static const QRegularExpression tagLine(QStringLiteral("^([EWIPXO]): velloran[^:]*: (\\S+)"),
                                            QRegularExpression::MultilineOption);
    QSet<QString> infoTags;
    auto it = tagLine.globalMatch(QString::fromLocal8Bit(result.output));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QVERIFY2(match.captured(1) == QLatin1String("I") || match.captured(1) == QLatin1String("P"),
                 qPrintable(match.captured(0)));
        if (match.captured(1) == QLatin1String("I"))
            infoTags.insert(match.captured(2));
    }
    QVERIFY2(explainedInfoTags.contains(infoTags), qPrintable(QStringList(infoTags.values()).join(QLatin1Char(' '))));
    QCOMPARE(result.exitCode, 0);
}

void TestPackage::reproducible()
{
    // A second build of the same sources in a folder of another name, packed
    // the same way, gives the same bytes.
    QTemporaryDir other(QDir::tempPath() + QStringLiteral("/velloran-rebuild-XXXXXX"));
    QVERIFY(other.isValid());
    const CommandResult configure = runCommand(
        QStringLiteral(CMAKE_COMMAND),
        {QStringLiteral("-S"), QStringLiteral(VELLORAN_SOURCE_DIR), QStringLiteral("-B"), other.path(),
         QStringLiteral("-G"), QStringLiteral(CMAKE_GENERATOR), QStringLiteral("-DVELLORAN_TESTS=OFF"),
         QStringLiteral("-DCMAKE_BUILD_TYPE=" CMAKE_BUILD_TYPE)});
    QVERIFY2(configure.exitCode == 0, configure.output.constData());
    const CommandResult build = runCommand(
        QStringLiteral("nice"), {QStringLiteral(CMAKE_COMMAND), QStringLiteral("--build"), other.path(),
                                 QStringLiteral("--parallel"), QStringLiteral("2")},
        900000);
    QVERIFY2(build.exitCode == 0, build.output.constData());

    QTemporaryDir out;
    const CommandResult cpack = runCommand(
        QStringLiteral(CPACK_COMMAND), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                        other.filePath(QStringLiteral("CPackConfig.cmake")), QStringLiteral("-B"),
                                        out.path()});
    QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
    const QString rebuilt = out.filePath(QFileInfo(package.file()).fileName());
    QVERIFY2(QFile::exists(rebuilt), cpack.output.constData());
    QVERIFY2(fileBytes(rebuilt) == fileBytes(package.file()), differences(package.file(), rebuilt).constData());
}

void TestPackage::appstream()
{
    QVERIFY2(package.paths().contains(metainfo), qPrintable(metainfo + QStringLiteral(" is not in the package")));
    if (QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("appstreamcli is not installed (scripts/deps.sh test installs appstream)");
    QTemporaryDir unpacked;
    QVERIFY(unpacked.isValid());
    QCOMPARE(runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package.file(), unpacked.path()}).exitCode, 0);
    const QString file = unpacked.path() + metainfo;

    // Accepted, pedantic hints included; its web addresses are not fetched,
    // as this machine reaches no web server. Info notes may remain (an older
    // appstreamcli, Debian 12's, does not know every tag).
    const CommandResult validate = runCommand(QStringLiteral("appstreamcli"),
                                              {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                               QStringLiteral("--pedantic"), QStringLiteral("--no-color"), file});
    qInfo("appstreamcli:\n%s", validate.output.constData());
    QCOMPARE(validate.exitCode, 0);
    static const QRegularExpression complaint(QStringLiteral("^[EWP]: "), QRegularExpression::MultilineOption);
    QVERIFY2(!QString::fromUtf8(validate.output).contains(complaint), validate.output.constData());

    // What it names is in the package: the menu entry it is launched by, the
    // programs it provides; its releases are the changelog's upstream
    // versions (those without a Debian release's +debN), newest first, each
    // dated by its entry.
    QStringList launchables;
    QStringList binaries;
    QStringList releases;
    QXmlStreamReader xml(fileBytes(file));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("launchable"))
            launchables.append(xml.readElementText());
        else if (xml.name() == QLatin1String("binary"))
            binaries.append(xml.readElementText());
        else if (xml.name() == QLatin1String("release"))
            releases.append(xml.attributes().value(QStringLiteral("version")).toString() + QLatin1Char(' ')
                            + xml.attributes().value(QStringLiteral("date")).toString());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(launchables, QStringList{QStringLiteral("velloran-settings.desktop")});
    for (const QString &entry : launchables)
        QVERIFY2(package.paths().contains(QStringLiteral("/usr/share/applications/") + entry), qPrintable(entry));
    QCOMPARE(binaries, (QStringList{QStringLiteral("Velloran"), QStringLiteral("velloran-idle")}));
    for (const QString &binary : binaries)
        QVERIFY2(package.paths().contains(QStringLiteral("/usr/bin/") + binary), qPrintable(binary));

    const CommandResult changelog = runCommand(
        QStringLiteral("gzip"), {QStringLiteral("-dc"), unpacked.filePath(QStringLiteral("usr/share/doc/velloran/changelog.gz"))});
    QCOMPARE(changelog.exitCode, 0);
    static const QRegularExpression heading(QStringLiteral("^velloran \\(([^)]+)\\) "));
    static const QRegularExpression trailer(QStringLiteral("^ -- .*  (\\S.*)$"));
    QStringList upstream;
    QString version;
    for (const QByteArray &raw : changelog.output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QRegularExpressionMatch head = heading.match(line);
        if (head.hasMatch())
            version = head.captured(1);
        const QRegularExpressionMatch tail = trailer.match(line);
        if (tail.hasMatch() && !version.contains(QLatin1String("+deb"))) {
            const QDateTime date = QDateTime::fromString(tail.captured(1), Qt::RFC2822Date);
            QVERIFY2(date.isValid(), qPrintable(line));
            upstream.append(version + QLatin1Char(' ') + date.toUTC().toString(QStringLiteral("yyyy-MM-dd")));
        }
    }
    QVERIFY(!upstream.isEmpty());
    QCOMPARE(releases, upstream);
}

void TestPackage::reproducibleWithoutGit()
{
    // Sources unpacked from an archive, or a machine without git, have no
    // commit to date the package by: two packs some seconds apart still give
    // the same bytes, dated by the changelog.
    QTemporaryDir bin;
    QVERIFY(bin.isValid() && linkAllBut(QStringLiteral("git"), bin.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin.path());
    env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    QTemporaryDir first;
    QTemporaryDir second;
    const CommandResult firstPack = pack(first.path(), env);
    QVERIFY2(firstPack.exitCode == 0, firstPack.output.constData());
    QTest::qWait(1100);
    const CommandResult secondPack = pack(second.path(), env);
    QVERIFY2(secondPack.exitCode == 0, secondPack.output.constData());
    const QString name = QFileInfo(package.file()).fileName();
    const QString a = first.filePath(name);
    const QString b = second.filePath(name);
    QVERIFY2(QFile::exists(a) && QFile::exists(b), firstPack.output.constData());
    QVERIFY2(fileBytes(a) == fileBytes(b), differences(a, b).constData());
}

void TestPackage::packingNeedsShlibdeps()
{
    // cpack on a PATH that has every program but dpkg-shlibdeps stops, says
    // why, and writes no package.
    QTemporaryDir bin;
    QVERIFY(bin.isValid() && linkAllBut(QStringLiteral("dpkg-shlibdeps"), bin.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin.path());
    QTemporaryDir out;
    const CommandResult cpack = pack(out.path(), env);
    QVERIFY(cpack.exitCode != 0);
    QVERIFY2(cpack.output.contains("dpkg-shlibdeps is missing"), cpack.output.constData());
    QVERIFY(QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files).isEmpty());
}

void TestPackage::removeLeavesNothing()
{
    const QString cannot = package.cannotInstall();
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));
    const QStringList paths = package.paths();
    QVERIFY(paths.contains(QStringLiteral("/usr/bin/Velloran")));
    QVERIFY2(package.install(), qPrintable(package.error()));
    // Marked as the tests' own, with its md5sums as dpkg records them.
    QCOMPARE(fileBytes(QLatin1String(DebianPackage::markerFile())),
             fileBytes(QStringLiteral("/var/lib/dpkg/info/velloran.md5sums")));

    for (const QString &path : paths)
        QVERIFY2(QFileInfo(path).exists(), qPrintable(path));
    for (const QString &link : hostLinks) {
        QVERIFY2(paths.contains(link), qPrintable(link));
        QCOMPARE(QFileInfo(link).canonicalFilePath(), QStringLiteral("/usr/bin/Velloran"));
    }
    // man finds the pages, the idle companion's too, which lies beside
    // Velloran.
    const CommandResult man = runCommand(QStringLiteral("man"), {QStringLiteral("-w"), QStringLiteral("Velloran")});
    QCOMPARE(man.output.trimmed(), QByteArray("/usr/share/man/man1/Velloran.1.gz"));
    QVERIFY(paths.contains(QStringLiteral("/usr/bin/velloran-idle")));
    const CommandResult idleMan
        = runCommand(QStringLiteral("man"), {QStringLiteral("-w"), QStringLiteral("velloran-idle")});
    QCOMPARE(idleMan.output.trimmed(), QByteArray("/usr/share/man/man1/velloran-idle.1.gz"));
    // Nothing turns the companion on for anyone.
    QVERIFY(paths.filter(QStringLiteral("autostart")).isEmpty());
    const bool appstream = !QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty();
    if (appstream)
        QVERIFY(listedBySoftwareCentres());

    QVERIFY2(package.remove(), qPrintable(package.error()));
    if (appstream)
        QVERIFY(!listedBySoftwareCentres());
    for (const QString &path : paths)
        QVERIFY2(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), qPrintable(path));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/share/doc/velloran")));
    // Gone from dpkg's records too, with no configuration files left over.
    const CommandResult status = runCommand(QStringLiteral("dpkg-query"),
                                            {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"),
                                             QStringLiteral("velloran")});
    QVERIFY2(status.exitCode != 0 || status.output == "not-installed", status.output.constData());
}

// A run killed while its package was installed leaves it marked: the next
// run removes it.
void TestPackage::leftoverOfAKilledRunIsRemoved()
{
    const QString cannot = package.cannotInstall();
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));
    const QString marker = QLatin1String(DebianPackage::markerFile());
    {
        DebianPackage killed;
        QVERIFY2(killed.build() && killed.install(), qPrintable(killed.error()));
        // What a kill leaves: the package, and the mark. A later run comes
        // before the killed one's own clean-up.
        QVERIFY(DebianPackage::isInstalled());
        QVERIFY(QFile::exists(marker));
        DebianPackage later;
        QVERIFY2(later.removeLeftover(), qPrintable(later.error()));
        QVERIFY(!DebianPackage::isInstalled());
        QVERIFY(!QFile::exists(marker));
    }
}

// Installed with a mark that does not match it (another build's), the
// package is not the tests' leftover, and stays.
void TestPackage::unmarkedPackageStays()
{
    const QString cannot = package.cannotInstall();
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));
    const QString marker = QLatin1String(DebianPackage::markerFile());
    QVERIFY2(package.install(), qPrintable(package.error()));
    QFile other(marker);
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("0123456789abcdef  usr/bin/Velloran\n") > 0);
    other.close();
    DebianPackage later;
    QVERIFY2(later.removeLeftover(), qPrintable(later.error()));
    QVERIFY(DebianPackage::isInstalled());
    QVERIFY(!QFile::exists(marker));
    QVERIFY2(package.remove(), qPrintable(package.error()));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
