#include "debianpackage.h"

#include "command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {
const QString packageName = QStringLiteral("velloran");

// apt-get waits for a package manager that is busy elsewhere, rather than fail.
QStringList aptGet(const QStringList &arguments)
{
    return QStringList{QStringLiteral("-y"), QStringLiteral("-q"), QStringLiteral("-o"),
                       QStringLiteral("DPkg::Lock::Timeout=300")}
        + arguments;
}

QProcessEnvironment aptEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return env;
}
} // namespace

DebianPackage::~DebianPackage()
{
    if (installedHere && isInstalled())
        runCommand(QStringLiteral("apt-get"), aptGet({QStringLiteral("purge"), packageName}), 600000, aptEnvironment());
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
    const CommandResult apt = runCommand(QStringLiteral("apt-get"),
                                         aptGet({QStringLiteral("install"), QStringLiteral("--no-install-recommends"),
                                                 debFile}),
                                         600000, aptEnvironment());
    installedHere = isInstalled();
    if (apt.exitCode != 0 || !installedHere) {
        lastError = QString::fromLocal8Bit(apt.output);
        return false;
    }
    return true;
}

bool DebianPackage::buildAndInstall(QString *skipReason)
{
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
        runCommand(QStringLiteral("apt-get"), aptGet({QStringLiteral("remove"), packageName}), 600000, aptEnvironment());
    if (apt.exitCode != 0 || isInstalled()) {
        lastError = QString::fromLocal8Bit(apt.output);
        return false;
    }
    return true;
}

bool DebianPackage::isInstalled()
{
    const CommandResult query = runCommand(QStringLiteral("dpkg-query"),
                                           {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), packageName});
    return query.exitCode == 0 && query.output.contains("ok installed");
}
