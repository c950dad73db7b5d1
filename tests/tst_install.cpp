#include "command.h"
#include "filebytes.h"
#include "hues.h"
#include "unprivileged.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {
const QString xscreensaverConfig = QStringLiteral("share/xscreensaver/config/velloran.xml");
const QString saverEntry = QStringLiteral("share/applications/screensavers/velloran.desktop");
const QString settingsEntry = QStringLiteral("share/applications/velloran-settings.desktop");
const QString copyright = QStringLiteral("share/doc/velloran/copyright");
const QString changelog = QStringLiteral("share/doc/velloran/changelog.gz");
const QString metainfo = QStringLiteral("share/metainfo/org.velloran.velloran.metainfo.xml");
const QString manualPagePath = QStringLiteral("share/man/man1/Velloran.1.gz");
const QString idleManualPagePath = QStringLiteral("share/man/man1/velloran-idle.1.gz");
// Links to bin/Velloran where screen-saver hosts look for savers.
const QStringList hostLinkPaths{QStringLiteral("libexec/xscreensaver/Velloran"),
                            QStringLiteral("libexec/xsecurelock/saver_velloran")};
const QList<int> iconSizes{256, 128, 64, 48, 32, 16};

QString iconPath(int size)
{
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/velloran.png").arg(size);
}

// Every file an installation lays out, relative to the prefix.
QStringList installedFiles()
{
    QStringList files{QStringLiteral("bin/Velloran"), QStringLiteral("bin/velloran-idle"), xscreensaverConfig,
                      saverEntry, settingsEntry, copyright, changelog, manualPagePath, idleManualPagePath,
                      metainfo};
    for (int size : iconSizes)
        files.append(iconPath(size));
#ifdef VELLORAN_LAYER_SHELL_MODULE
    files.append(QStringLiteral(VELLORAN_LAYER_SHELL_MODULE));
#endif
    return files;
}

#ifndef VELLORAN_SANITIZE
// The package's version on this machine: Debian 12's is the plain version,
// each later Debian release's carries +debN, which sorts after it.
QString packageVersion()
{
    QMap<QString, QString> osRelease;
    for (const QByteArray &line : fileBytes(QStringLiteral("/etc/os-release")).split('\n')) {
        const QString field = QString::fromUtf8(line);
        osRelease.insert(field.section(QLatin1Char('='), 0, 0),
                         field.section(QLatin1Char('='), 1).remove(QLatin1Char('"')));
    }
    bool numbered = false;
    const int release = osRelease.value(QStringLiteral("VERSION_ID")).toInt(&numbered);
    if (osRelease.value(QStringLiteral("ID")) == QLatin1String("debian") && numbered && release > 12)
        return QStringLiteral(VELLORAN_VERSION "+deb%1").arg(release);
    return QStringLiteral(VELLORAN_VERSION);
}
#endif

using Run = CommandResult;

Run run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    return runCommand(program, arguments, timeoutMs);
}

// The [Desktop Entry] group of a desktop file, key by key.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray &raw : fileBytes(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

void chmod755(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
}
// Every .ini file under folder, sorted.
QStringList iniFilesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    return found;
}
} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void hostLinks_data();
    void hostLinks();
    void manualPage_data();
    void manualPage();
    void icons_data();
    void icons();
    void xscreensaverDescription();
    void desktopEntries_data();
    void desktopEntries();
#ifndef VELLORAN_SANITIZE
    // The package is made from the ordinary tree only.
    void debianPackage();
#endif
    void settingsOfAnInstalledUser_data();
    void settingsOfAnInstalledUser();

private:
    QString installed(const QString &relative) const { return prefix.filePath(relative); }

    QTemporaryDir prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(prefix.isValid());
    // Owned by root and readable by all, as /usr and /usr/local are.
    chmod755(prefix.path());
    const Run install = run(QStringLiteral(CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(VELLORAN_BUILD_DIR), QStringLiteral("--prefix"),
                             prefix.path()});
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void TestInstall::layout_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : installedFiles())
        QTest::newRow(qPrintable(path)) << path;
}

void TestInstall::layout()
{
    QFETCH(QString, path);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path + QStringLiteral(" is missing")));
    QVERIFY(file.size() > 0);
    // Every user reads every file; only the program is executable.
    const QFileDevice::Permissions permissions = QFile::permissions(file.filePath());
    QVERIFY(permissions & QFileDevice::ReadOther);
    QCOMPARE(bool(permissions & QFileDevice::ExeOther), path.startsWith(QLatin1String("bin/")));
}

void TestInstall::hostLinks_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : hostLinkPaths)
        QTest::newRow(qPrintable(path)) << path;
}

void TestInstall::hostLinks()
{
    QFETCH(QString, path);
    const QString link = installed(path);
    QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(path));
    // Relative, so that the layout works wherever the prefix ends up (the
    // package's staging folder, a DESTDIR).
    char target[4096] = {};
    QVERIFY(::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1) > 0);
    QVERIFY2(QDir::isRelativePath(QString::fromLocal8Bit(target)), target);
    QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(installed(QStringLiteral("bin/Velloran"))).canonicalFilePath());
}

void TestInstall::manualPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("mentions");
    QTest::newRow("Velloran") << manualPagePath
                              << QStringList{"/s", "/p HWND", "/c", "--root", "--end-on-focus-loss", "--window-id", "XSCREENSAVER_WINDOW",
                                             "--help", "--version", "Velloran.ini", "saver_velloran"};
    QTest::newRow("velloran-idle") << idleManualPagePath
                                   << QStringList{"--after DELAY", "--enable", "--disable", "--help", "--version",
                                                  "~/.config/autostart/velloran-idle.desktop", "SIGTERM"};
}

void TestInstall::manualPage()
{
    QFETCH(QString, path);
    QFETCH(QStringList, mentions);
    // man reads the page without a warning, and it says what --help says.
    const Run man = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"),
                                                QStringLiteral("-Tutf8"), installed(path)});
    QCOMPARE(man.exitCode, 0);
    QVERIFY2(!man.output.contains("warning"), man.output.constData());
    // Bold and underline as groff writes them: overstruck (Debian 12's
    // groff 1.22) or as terminal escapes (Debian 13's 1.23).
    const QString page = QString::fromUtf8(man.output)
                             .remove(QRegularExpression(QStringLiteral(".\\x08|\\x1b\\[[0-9;]*m")));
    for (const QString &mention : mentions)
        QVERIFY2(page.contains(mention), qPrintable(mention));
}

void TestInstall::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : iconSizes)
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestInstall::icons()
{
    QFETCH(int, size);
    QImageReader png(installed(iconPath(size)), "png");
    QImage image = png.read();
    QVERIFY2(!image.isNull(), qPrintable(png.errorString()));
    QCOMPARE(image.size(), QSize(size, size));

    // The same pixels as the Windows icon's image of that size, so the two
    // platforms show one icon and a redrawn icon updates both.
    QImageReader ico(QStringLiteral(VELLORAN_SOURCE_DIR "/res/velloran.ico"), "ico");
    QImage windows;
    for (int i = 0; i < ico.imageCount() && windows.size() != image.size(); ++i) {
        ico.jumpToImage(i);
        windows = ico.read();
    }
    QCOMPARE(windows.size(), image.size());
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), windows.convertToFormat(QImage::Format_ARGB32));
}

void TestInstall::xscreensaverDescription()
{
    const QString path = installed(xscreensaverConfig);
    const Run lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    QVERIFY2(lint.exitCode == 0 && lint.output.isEmpty(), lint.output.constData());

    // xscreensaver's settings tool reads the saver's name, its command line
    // and a description.
    QXmlStreamReader xml(fileBytes(path));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("screensaver"));
    QCOMPARE(xml.attributes().value(QStringLiteral("name")).toString(), QStringLiteral("velloran"));
    QCOMPARE(xml.attributes().value(QStringLiteral("_label")).toString(), QStringLiteral("Velloran"));
    QStringList commands;
    QString description;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("command"))
            commands.append(xml.attributes().value(QStringLiteral("arg")).toString());
        else if (xml.name() == QLatin1String("_description"))
            description = xml.readElementText().trimmed();
        if (!xml.isEndElement())
            xml.skipCurrentElement();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(commands, QStringList{QStringLiteral("--root")});
    QVERIFY(description.contains(QLatin1String("rain")));
}

void TestInstall::desktopEntries_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("onlyShowIn");
    // MATE and Xfce run the saver with XSCREENSAVER_WINDOW set; the entry
    // stays out of every other desktop's menus.
    QTest::newRow("screen saver") << saverEntry << "Velloran --root"
                                  << "MATE;XFCE;";
    QTest::newRow("settings") << settingsEntry << "Velloran /c" << QString();
}

void TestInstall::desktopEntries()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QFETCH(QString, onlyShowIn);

    // Hints are allowed: the saver's one category, Screensaver, is no main
    // category, and must not get one, or menus would list the saver as an
    // application.
    const Run validate = run(QStringLiteral("desktop-file-validate"), {installed(path)});
    QCOMPARE(validate.exitCode, 0);
    QVERIFY2(!validate.output.contains("error:") && !validate.output.contains("warning:"),
             validate.output.constData());

    const QMap<QString, QString> entry = desktopEntry(installed(path));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Exec")), exec);
    QCOMPARE(entry.value(QStringLiteral("OnlyShowIn")), onlyShowIn);
    // The command names the installed program, and the icon is in the theme.
    const QString program = exec.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(entry.value(QStringLiteral("TryExec")), program);
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + program)).isExecutable());
    QCOMPARE(entry.value(QStringLiteral("Icon")), QFileInfo(iconPath(48)).completeBaseName());
}

#ifndef VELLORAN_SANITIZE
void TestInstall::debianPackage()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run cpack = run(QStringLiteral(CPACK_COMMAND),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           QStringLiteral(VELLORAN_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()});
    QVERIFY2(cpack.exitCode == 0, cpack.output.constData());

    const QString arch = QString::fromLatin1(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")})
                                                 .output.trimmed());
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    const QString version = packageVersion();
    QCOMPARE(debs, QStringList{QStringLiteral("velloran_%1_%2.deb").arg(version, arch)});
    const QString deb = out.filePath(debs.first());

    auto field = [&](const char *name) {
        return QString::fromUtf8(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QLatin1String(name)})
                                     .output.trimmed());
    };
    QCOMPARE(field("Package"), QStringLiteral("velloran"));
    QCOMPARE(field("Version"), version);
    QCOMPARE(field("Architecture"), arch);
    // The Qt runtime, the xcb platform plugin (in libqt5gui5, libqt6gui6)
    // among it; each package alone or as one of alternatives (libqt5gui5 |
    // libqt5gui5-gles). Qt 6's core library has Debian 13's 64-bit-time name.
    // Debian 13 renamed Qt 5's libraries and Qt 6's core for 64-bit time
    // (libqt5core5a to libqt5core5t64).
    const QStringList qtRuntime{QStringLiteral("libqt%1core%1(a|t64)?").arg(QT_VERSION_MAJOR),
                                QStringLiteral("libqt%1gui%1(t64)?").arg(QT_VERSION_MAJOR),
                                QStringLiteral("libqt%1widgets%1(t64)?").arg(QT_VERSION_MAJOR)};
    const QStringList depends = field("Depends").split(QRegularExpression(QStringLiteral(", | \\| ")));
    for (const QString &package : qtRuntime + QStringList{QStringLiteral("libc6"), QStringLiteral("libstdc\\+\\+6")}) {
        const QRegularExpression dependency(QStringLiteral("^%1( \\(>= [^)]+\\))?$").arg(package));
        QVERIFY2(!depends.filter(dependency).isEmpty(), qPrintable(package + QStringLiteral(" in ") + field("Depends")));
    }
    // Recommended for Wayland: Qt's Wayland platform of the same major, and
    // layer-shell-qt where the package has the module that uses it.
#ifdef VELLORAN_LAYER_SHELL_MODULE
    const bool layerShell = true;
#else
    const bool layerShell = false;
#endif
    const QStringList recommends = field("Recommends").split(QStringLiteral(", "));
    QCOMPARE(recommends.first(), QString::fromLatin1(QT_VERSION_MAJOR >= 6 ? "qt6-wayland" : "qtwayland5"));
    QCOMPARE(recommends.contains(QStringLiteral("layer-shell-qt")), layerShell);
    const QString qtCore = depends.filter(QRegularExpression(QStringLiteral("^") + qtRuntime.first())).first().section(QLatin1Char(' '), 0, 0);

    // Everything an installation holds, under /usr, owned by root.
    const QStringList listing = QString::fromUtf8(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}).output)
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &path : installedFiles()) {
        const QStringList lines = listing.filter(QRegularExpression(
            QStringLiteral(" \\./usr/%1$").arg(QRegularExpression::escape(path))));
        QVERIFY2(lines.size() == 1, qPrintable(path + QStringLiteral(" is not in the package")));
        QVERIFY2(lines.first().contains(QLatin1String(" root/root ")), qPrintable(lines.first()));
        QCOMPARE(lines.first().startsWith(QLatin1String("-rwxr-xr-x")), path.startsWith(QLatin1String("bin/")));
    }
    for (const QString &link : hostLinkPaths) {
        const QStringList lines = listing.filter(QRegularExpression(
            QStringLiteral("^l.* \\./usr/%1 -> \\.\\./\\.\\./bin/Velloran$").arg(QRegularExpression::escape(link))));
        QVERIFY2(lines.size() == 1, qPrintable(link + QStringLiteral(" is not in the package")));
    }

    QTemporaryDir unpacked;
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked.path()}).exitCode, 0);
    const QByteArray licence = fileBytes(unpacked.filePath(QStringLiteral("usr/") + copyright));
    QVERIFY(licence.contains("\nLicense: GPL-3.0-or-later\n"));
    QVERIFY(licence.contains("/usr/share/common-licenses/GPL-3"));
    // It names the Qt the package links, whose own copyright file it points to.
    QVERIFY(licence.contains(QStringLiteral("the Qt %1 libraries (%2,").arg(QT_VERSION_MAJOR).arg(qtCore).toUtf8()));
    QVERIFY(licence.contains(QStringLiteral("/usr/share/doc/%1/copyright.").arg(qtCore).toUtf8()));
    QVERIFY(licence.contains("Lesser General Public"));

    // The newest changelog entry is the package's own version; a later
    // release's names that release as its distribution.
    const Run entries = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), unpacked.filePath(QStringLiteral("usr/") + changelog)});
    QCOMPARE(entries.exitCode, 0);
    const QString newest = QString::fromUtf8(entries.output.left(entries.output.indexOf('\n')));
    QVERIFY2(newest.startsWith(QStringLiteral("velloran (%1) ").arg(version)), qPrintable(newest));
    QCOMPARE(newest.endsWith(QLatin1String(") unstable; urgency=medium")), version == QLatin1String(VELLORAN_VERSION));
}
#endif

void TestInstall::settingsOfAnInstalledUser_data()
{
    // Whether the user may write the prefix's bin/: an install for oneself
    // (--prefix ~/.local) leaves the program in a folder of the user's own.
    QTest::addColumn<bool>("usersOwnPrefix");
    QTest::newRow("a prefix the user cannot write") << false;
    QTest::newRow("the user's own prefix, as ~/.local") << true;
}

void TestInstall::settingsOfAnInstalledUser()
{
    QFETCH(bool, usersOwnPrefix);
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    // A home of the user's own, which also serves as the runtime folder.
    QTemporaryDir home(QStringLiteral("/tmp/velloran-home-XXXXXX"));
    QVERIFY(home.isValid());
    QVERIFY(Unprivileged::own(home.path()));
    const QString userIni = home.filePath(QStringLiteral(".config/Velloran/Velloran.ini"));
    // An installed program's folder belongs to root. Run by root, the test's
    // prefix does too and Velloran runs as another user; run by an ordinary
    // user, who owns the prefix, its bin/ is made read-only instead.
    // For oneself, bin/ is the user's own, who may write it.
    const QString bin = installed(QStringLiteral("bin"));
    const QFileDevice::Permissions binMode = QFileInfo(bin).permissions();
    const uint binOwner = QFileInfo(bin).ownerId();
    const uint binGroup = QFileInfo(bin).groupId();
    if (usersOwnPrefix)
        QVERIFY(Unprivileged::own(bin));
    else if (!Unprivileged::switchesUser())
        QVERIFY(QFile::setPermissions(bin, binMode & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser)));
    const auto restoreBin = qScopeGuard([&] {
        QFile::setPermissions(bin, binMode);
        [[maybe_unused]] const int owned = ::chown(QFile::encodeName(bin).constData(), binOwner, binGroup);
    });

    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("PATH"), installed(QStringLiteral("bin:")) + env.value(QStringLiteral("PATH")));
    auto startAsUser = [&](VelloranProcess &process, const QStringList &command) {
        process.setProcessEnvironment(env);
        Unprivileged::start(process, command.first(), command.mid(1));
        return process.waitForStarted(5000);
    };

    // The settings dialog, as the menu entry starts it, closed with Escape.
    VelloranProcess dialog;
    const QString exec = desktopEntry(installed(settingsEntry)).value(QStringLiteral("Exec"));
    QVERIFY(startAsUser(dialog, exec.split(QLatin1Char(' '))));
    QList<quint32> windows;
    QVERIFY2(waitUntil([&] { return !(windows = x.findWindowsTitled(QStringLiteral("Settings"))).isEmpty(); }, 30000),
             "no Settings window");
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                       QString::number(windows.first())});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(dialog.waitForFinished(10000));
    QCOMPARE(dialog.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dialog.exitCode(), 0);
    // The choice went to the user's own file, whole, and nowhere else the
    // user may write, not even into a bin/ of the user's own.
    QVERIFY2(QFile::exists(userIni), "the dialog wrote no ~/.config/Velloran/Velloran.ini");
    QVERIFY2(!QFile::exists(installed(QStringLiteral("bin/Velloran.ini"))), "the dialog wrote into bin/");
    QCOMPARE(fileBytes(userIni),
             QByteArray("[General]\n"
                        "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                        "rainbow=false\n"));
    QCOMPARE(iniFilesUnder(home.path()), QStringList{userIni});

    // The saver, however a host starts it, finds the choice in the same file.
    QFile file(userIni);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\ncolor=#00ff00\nrainbow=false\n");
    file.close();
    // Started as MATE, Xfce and xscreensaver's description start it.
    VelloranProcess saver;
    const QString saverExec = desktopEntry(installed(saverEntry)).value(QStringLiteral("Exec"));
    QCOMPARE(saverExec, QStringLiteral("Velloran --root"));
    QVERIFY(startAsUser(saver, saverExec.split(QLatin1Char(' '))));
    QVERIFY2(!x.waitForWindows(QStringLiteral("Velloran"), 1, 30000).isEmpty(), "no saver window");
    QSet<QRgb> seen;
    QVERIFY(waitUntil([&] { return !(seen = hues(x.screenshot())).isEmpty(); }, 10000));
    QCOMPARE(seen, QSet<QRgb>{qRgb(0, 255, 0)});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY(saver.waitForFinished(10000));
    QCOMPARE(saver.exitCode(), 0);
    // The saver only read it.
    QCOMPARE(fileBytes(userIni), QByteArray("[General]\ncolor=#00ff00\nrainbow=false\n"));
    QCOMPARE(iniFilesUnder(home.path()), QStringList{userIni});
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
