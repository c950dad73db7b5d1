/*
 * Assembles a runnable copy of the program in one temporary folder and changes what lies beside
 * it. The constructor opens the folder to other users and copies the executable in; the other
 * methods build their paths from that same folder, which goes away with the object. isValid()
 * reports on the constructor's work alone. A qt.conf has to be in place before the program starts,
 * because Qt reads it then.
 */
#include "velloraninstall.h"

#include "filebytes.h"
#include "host/qtmajor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>

#include <algorithm>

VelloranInstall::VelloranInstall()
{
    // The folder must be reachable by an unprivileged user too.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther
                                          | QFileDevice::ReadOther | QFileDevice::ExeGroup
                                          | QFileDevice::ReadGroup);
    // QFile::copy carries the permissions over too, so the copy can be executed.
    valid = dir.isValid()
        && QFile::copy(QStringLiteral(VELLORAN_EXECUTABLE), program());
#ifdef VELLORAN_LAYER_SHELL_MODULE
    // Looked for beside the executable, as in the build tree.
    valid = valid
        && QFile::copy(QStringLiteral(VELLORAN_LAYER_SHELL_MODULE),
                       dir.filePath(QFileInfo(QStringLiteral(VELLORAN_LAYER_SHELL_MODULE)).fileName()));
#endif
}

QString VelloranInstall::program() const
{
    return dir.filePath(QFileInfo(QStringLiteral(VELLORAN_EXECUTABLE)).fileName());
}

QString VelloranInstall::addIdleCompanion() const
{
    const QString companion = dir.filePath(QFileInfo(QStringLiteral(VELLORAN_IDLE_EXECUTABLE)).fileName());
    // A copy that is already there counts as success: QFile::copy refuses to overwrite, so without
    // the check a second call would fail.
    return QFile::exists(companion) || QFile::copy(QStringLiteral(VELLORAN_IDLE_EXECUTABLE), companion) ? companion
                                                                                                       : QString();
}

QString VelloranInstall::iniPath() const
{
    return dir.filePath(QStringLiteral("Velloran.ini"));
}

void VelloranInstall::writeIni(const QByteArray &contents) const
{
    QFile file(iniPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

QByteArray VelloranInstall::readIni() const
{
    return fileBytes(iniPath());
}

bool VelloranInstall::withoutPlugins(const QStringList &patterns) const
{
    QList<QRegularExpression> hidden;
    // The expressions are anchored and * stops at a slash, so a pattern must name the folder:
    // libqwayland-* alone would match no path.
    for (const QString &pattern : patterns)
        hidden << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));
    const QDir qtPlugins(qtLibraryPath(QLibraryInfo::PluginsPath));
    const QDir mirror(dir.filePath(QStringLiteral("plugins")));
    for (const QString &kind : qtPlugins.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QDir().mkpath(mirror.filePath(kind)))
            return false;
        for (const QString &file : QDir(qtPlugins.filePath(kind)).entryList(QDir::Files)) {
            const QString path = kind + QLatin1Char('/') + file;
            const bool hide = std::any_of(hidden.begin(), hidden.end(),
                                          [&](const QRegularExpression &re) { return re.match(path).hasMatch(); });
            if (!hide && !QFile::link(qtPlugins.filePath(path), mirror.filePath(path)))
                return false;
        }
    }
    // Written last, so that a mirror left incomplete by a failure above is not put to use.
    QFile conf(dir.filePath(QStringLiteral("qt.conf")));
    return conf.open(QIODevice::WriteOnly)
        && conf.write("[Paths]\nPlugins=" + QFile::encodeName(mirror.path()) + '\n') > 0;
}
