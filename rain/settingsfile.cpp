#include "rain/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
const char iniFileName[] = "Velloran.ini";

#ifdef Q_OS_WIN
const Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
const Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// The folder with its links resolved, or as written when it does not exist.
QString realFolder(const QString &dir)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QDir(dir).absolutePath() : canonical);
}

bool isInside(const QString &path, const QString &root)
{
    const QString top = QDir::cleanPath(QDir::fromNativeSeparators(root));
    if (top.isEmpty())
        return false;
    if (path.compare(top, pathCase) == 0)
        return true;
    return path.startsWith(top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/'), pathCase);
}

// Folders that the system's package manager or installers own. Only the
// current platform's names can match: the others are environment variables
// that are not set or paths that do not start that way.
const char *const systemRoots[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt",
                                   "/etc", "/boot", "/snap", "/nix", "/gnu", "/app", "/var/lib"};
const char *const windowsRootVariables[] = {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)",
                                            "ProgramW6432"};
} // namespace

SettingsFile::SettingsFile(const QString &appDir, const QString &userFile)
    : beside(appDir + QLatin1Char('/') + QLatin1String(iniFileName))
    , user(userFile)
    , systemFolder(isSystemFolder(appDir))
{
}

SettingsFile &SettingsFile::forThisProgram()
{
    static SettingsFile file(QCoreApplication::applicationDirPath(), userFileLocation());
    return file;
}

QString SettingsFile::userFileLocation()
{
    // Named for the product, not the executable, so that a renamed .scr
    // still finds its settings.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velloran/")
        + QLatin1String(iniFileName);
}

bool SettingsFile::isSystemFolder(const QString &dir)
{
    const QString path = realFolder(dir);
    for (const char *root : systemRoots) {
        if (isInside(path, QLatin1String(root)))
            return true;
    }
    for (const char *name : windowsRootVariables) {
        if (isInside(path, qEnvironmentVariable(name)))
            return true;
    }
#ifdef Q_OS_UNIX
    // Another account's folder, root's to an ordinary user: an
    // administrator's deployment, never the user's to write.
    const QFileInfo info(path);
    if (info.exists() && info.ownerId() != uint(geteuid()))
        return true;
#endif
    return false;
}

bool SettingsFile::besideIsOwn() const
{
    // Asked of the file system, without opening anything for writing: the
    // same conditions a store beside the program needs to succeed. On
    // Windows, Qt sees the read-only attribute here, not the NTFS rights;
    // the system's folders count as such whatever the rights say.
    const QFileInfo file(beside);
    return !systemFolder && file.isFile() && file.isReadable() && file.isWritable();
}

QString SettingsFile::readPath()
{
    if (!chosen.isEmpty())
        return chosen;
    if (besideIsOwn())
        chosen = beside;
    else if (QFileInfo(user).isFile())
        chosen = user;
    else if (QFileInfo::exists(beside))
        chosen = beside;
    else
        chosen = systemFolder ? user : beside;
    return chosen;
}

QString SettingsFile::store(const QList<QPair<QString, QVariant>> &entries)
{
    if (stored)
        return writeEntries(chosen, entries) ? chosen : QString();
    // Whether the folder beside the program takes the file is found out by
    // writing it, here and only here.
    if (!systemFolder && writeEntries(beside, entries)) {
        chosen = beside;
    } else {
        // QSettings writes into an existing folder only.
        QDir().mkpath(QFileInfo(user).absolutePath());
        if (!writeEntries(user, entries))
            return QString();
        chosen = user;
    }
    stored = true;
    return chosen;
}

bool SettingsFile::writeEntries(const QString &path, const QList<QPair<QString, QVariant>> &entries)
{
    // An existing file must open for reading and writing, as the settings
    // class opens it; it is not changed by that. Checked first, since a
    // file the settings class cannot parse hides a failed write from its
    // status.
    if (QFileInfo::exists(path)) {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadWrite))
            return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    // A writable file in a folder that is not (an installed saver kept
    // beside its .scr) cannot be replaced atomically; write it in place.
    settings.setAtomicSyncRequired(false);
    for (const auto &entry : entries)
        settings.setValue(entry.first, entry.second);
    settings.sync();
    return settings.status() != QSettings::AccessError;
}
