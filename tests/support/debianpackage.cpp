#include "debianpackage.h"

#include "command.h"
#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
const QString packageName = QStringLiteral("velloran");

// How long apt may wait for another package manager's lock, and how long
// any apt command may take with that: tests/CMakeLists.txt sets the tests'
// watchdogs above these.
constexpr int aptLockSeconds = 300;
constexpr int aptCommandMs = 600000;

// apt-get waits for a package manager that is busy elsewhere, rather than fail.
QStringList aptGet(const QStringList &arguments)
{
    return QStringList{QStringLiteral("-y"), QStringLiteral("-q"), QStringLiteral("-o"),
                       QStringLiteral("DPkg::Lock::Timeout=%1").arg(aptLockSeconds)}
        + arguments;
}

QProcessEnvironment aptEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return env;
}

// The package's state in dpkg's records ("install ok installed", "deinstall
// ok config-files", ...), or empty when dpkg knows none.
QByteArray packageStatus()
{
    const CommandResult query = runCommand(QStringLiteral("dpkg-query"),
                                           {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), packageName});
    return query.exitCode == 0 ? query.output.trimmed() : QByteArray();
}

// The mark removed, and its folder with it once empty.
void unmark()
{
    QFile::remove(QLatin1String(DebianPackage::markerFile()));
    QDir().rmdir(QFileInfo(QLatin1String(DebianPackage::markerFile())).absolutePath());
}

bool purge()
{
    const CommandResult apt = runCommand(QStringLiteral("apt-get"), aptGet({QStringLiteral("purge"), packageName}),
                                         aptCommandMs, aptEnvironment());
    const QByteArray status = packageStatus();
    return apt.exitCode == 0 && (status.isEmpty() || status.endsWith("not-installed"));
}
} // namespace

DebianPackage::~DebianPackage()
{
    // Whatever apt left of it, even after a failed install, goes; the mark
    // goes with it.
    if (!marked)
        return;
    const QByteArray status = packageStatus();
    if (status.isEmpty() || status.endsWith("not-installed") || purge())
        unmark();
}

const char *DebianPackage::markerFile()
{
    return "/var/lib/velloran-tests/package.md5sums";
}

bool DebianPackage::removeLeftover()
{
    const QByteArray marked = fileBytes(QLatin1String(markerFile()));
    if (marked.isNull())
        return true;
    const QByteArray status = packageStatus();
    const QByteArray installedSums = fileBytes(QStringLiteral("/var/lib/dpkg/info/velloran.md5sums"));
    // Only the marked package: an unpacked one whose sums are not yet
    // recorded is the one apt was installing when the run was killed.
    const bool present = !status.isEmpty() && !status.endsWith("not-installed");
    if (present && (installedSums.isNull() || installedSums == marked)) {
        qInfo("removing the velloran package an earlier test run left installed");
        if (!purge()) {
            lastError = QStringLiteral("could not purge the velloran package an earlier test run left");
            return false;
        }
    }
    unmark();
    return true;
}

bool DebianPackage::build()
{
    if (!out.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    // Readable by the unprivileged user and by apt's own user.
    QFile::setPermissions(out.path(), QFile::permissions(out.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    const CommandResult cpack = runCommand(
        QStringLiteral(CPACK_COMMAND), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                        QStringLiteral(VELLORAN_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                                        out.path()});
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    if (cpack.exitCode != 0 || debs.size() != 1) {
        lastError = QString::fromLocal8Bit(cpack.output);
        return false;
    }
    debFile = out.filePath(debs.first());
    return true;
}

QStringList DebianPackage::paths() const
{
    // "-rwxr-xr-x root/root 12345 2026-12-16 23:30 ./usr/bin/Velloran", links
    // with " -> target" after the path.
    static const QRegularExpression entry(QStringLiteral("^[-l]\\S+\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\.(/\\S+)"));
    QStringList found;
    const QByteArray listing = runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), debFile}).output;
    for (const QByteArray &line : listing.split('\n')) {
        const QRegularExpressionMatch match = entry.match(QString::fromLocal8Bit(line));
        if (match.hasMatch())
            found.append(match.captured(1));
    }
    return found;
}

QString DebianPackage::cannotInstall() const
{
    if (::geteuid() != 0)
        return QStringLiteral("installing the package on this machine needs root");
    if (isInstalled())
        return QStringLiteral("a velloran package is installed here already; the test installs its own only "
                              "where there is none (apt remove velloran)");
    for (const QString &path : paths()) {
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            return path + QStringLiteral(" exists outside any package (a cmake --install to /usr?); the test "
                                         "would overwrite it");
    }
    return QString();
}

bool DebianPackage::install()
{
    // Marked before apt runs, so that a kill at any point leaves it marked.
    QTemporaryDir control;
    const CommandResult sums = runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), debFile, control.path()});
    QFile marker{QString::fromLatin1(markerFile())};
    if (sums.exitCode != 0 || !QDir().mkpath(QFileInfo(marker).absolutePath()) || !marker.open(QIODevice::WriteOnly)
        || marker.write(fileBytes(control.filePath(QStringLiteral("md5sums")))) <= 0 || !marker.flush()) {
        lastError = QStringLiteral("cannot mark the package in %1: %2").arg(marker.fileName(), QString::fromLocal8Bit(sums.output));
        return false;
    }
    marker.close();
    marked = true;
    const CommandResult apt = runCommand(QStringLiteral("apt-get"),
                                         aptGet({QStringLiteral("install"), QStringLiteral("--no-install-recommends"),
                                                 debFile}),
                                         aptCommandMs, aptEnvironment());
    installedHere = isInstalled();
    if (apt.exitCode != 0 || !installedHere) {
        lastError = QString::fromLocal8Bit(apt.output);
        return false;
    }
    return true;
}

bool DebianPackage::buildAndInstall(QString *skipReason)
{
    if (::geteuid() == 0 && !removeLeftover())
        return false;
    // Not packed at all where it could not be installed anyway.
    if (::geteuid() != 0 || isInstalled()) {
        *skipReason = cannotInstall();
        return true;
    }
    if (!build())
        return false;
    *skipReason = cannotInstall();
    return !skipReason->isEmpty() || install();
}

bool DebianPackage::removeIfInstalledHere()
{
    return !installedHere || !isInstalled() || remove();
}

bool DebianPackage::remove()
{
    const CommandResult apt =
        runCommand(QStringLiteral("apt-get"), aptGet({QStringLiteral("remove"), packageName}), aptCommandMs, aptEnvironment());
    if (apt.exitCode != 0 || isInstalled()) {
        lastError = QString::fromLocal8Bit(apt.output);
        return false;
    }
    // Removed, not purged: a purge in the destructor still follows, and the
    // mark stays until then.
    return true;
}

bool DebianPackage::isInstalled()
{
    const CommandResult query = runCommand(QStringLiteral("dpkg-query"),
                                           {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), packageName});
    return query.exitCode == 0 && query.output.contains("ok installed");
}
