#include "settings/settingsfile.h"

#include "host/qtmajor.h"
#include "settings/userconfigfolder.h"
#include "settings/wholefilestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
// Qt Core's switch: while it is above 0, QFileInfo asks Windows for the
// file's NTFS rights instead of its read-only attribute.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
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

// What an install puts into its prefix besides bin/ (cmake/install.cmake):
// the menu entry always, the layer-shell module's folder where it is built.
const char *const installedFiles[] = {VELLORAN_INSTALLED_ENTRY, VELLORAN_INSTALLED_MODULE_FOLDER};

// Whether this user may read and write the file at path. On Windows a write
// is stopped by the read-only attribute, all Qt looks at by default, or by
// the file's NTFS rights (which it takes from its folder's), all Qt looks
// at when asked for them: both are asked.
bool userMayReadAndWrite(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable() || !file.isWritable())
        return false;
#ifdef Q_OS_WIN
    ++qt_ntfs_permission_lookup;
    const QFileInfo rights(path);
    const bool allowed = rights.isReadable() && rights.isWritable();
    --qt_ntfs_permission_lookup;
    return allowed;
#else
    return true;
#endif
}

// Every entry of an open settings file, as the settings class reads them.
QMap<QString, QVariant> allEntries(const QSettings &settings)
{
    QMap<QString, QVariant> entries;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        entries.insert(key, settings.value(key));
    return entries;
}
} // namespace

SettingsFile::SettingsFile(const QString &appDir, const QString &userFile)
    : beside(appDir + QLatin1Char('/') + QLatin1String(iniFileName))
    , user(userFile)
    , installed(isSystemFolder(appDir) || isInstallFolder(appDir, QStringLiteral(VELLORAN_INSTALL_BINDIR)))
{
}

SettingsFile &SettingsFile::forThisProgram()
{
    static SettingsFile file(QCoreApplication::applicationDirPath(), userFileLocation());
    return file;
}

QString SettingsFile::userFileLocation()
{
    const QString folder = UserConfigFolder::path();
    if (folder.isEmpty())
        return QString();
    // Named for the product, not the executable, so that a renamed .scr
    // still finds its settings.
    return folder + QStringLiteral("/Velloran/") + QLatin1String(iniFileName);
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

bool SettingsFile::isInstallFolder(const QString &dir, const QString &installBinDir)
{
    const QString path = realFolder(dir);
    if (!installBinDir.isEmpty() && path.compare(realFolder(installBinDir), pathCase) == 0)
        return true;
    if (QFileInfo(path).fileName() != QLatin1String("bin"))
        return false;
    const QString prefix = QFileInfo(path).path();
    for (const char *installed : installedFiles) {
        if (QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(installed)))
            return true;
    }
    return false;
}

bool SettingsFile::besideIsOwn() const
{
    // Asked of the file system, without opening anything for writing: the
    // same conditions a store beside the program needs to succeed, so that
    // a file the user may not write (on Windows, by its attribute or by its
    // rights) is not read in place of the user's own. The system's folders
    // count as such whatever the rights say.
    return !installed && userMayReadAndWrite(beside);
}

QString SettingsFile::readPath()
{
    if (decided)
        return chosen;
    decided = true;
    if (besideIsOwn())
        chosen = beside;
    else if (!user.isEmpty() && QFileInfo(user).isFile())
        chosen = user;
    else if (QFileInfo::exists(beside))
        chosen = beside;
    else
        chosen = installed ? user : beside;
    return chosen;
}

QString SettingsFile::store(const QList<QPair<QString, QVariant>> &entries)
{
    failures.clear();
    if (stored)
        return writeEntries(chosen, entries) ? chosen : QString();
    // Whether the folder beside the program takes the file is found out by
    // writing it, here and only here.
    const bool own = besideIsOwn();
    if (!installed && writeEntries(beside, entries)) {
        chosen = beside;
    } else if (own) {
        // A portable copy's own file, which the next start reads: a choice
        // stored anywhere else would not be seen.
        return QString();
    } else if (user.isEmpty()) {
        failures.append(QStringLiteral("no file of the user's own: neither XDG_CONFIG_HOME nor HOME is an absolute path"));
        return QString();
    } else {
        // Files are made in an existing folder only.
        const QString folder = QFileInfo(user).absolutePath();
        if (!QDir().mkpath(folder)) {
            failures.append(QStringLiteral("%1: its folder could not be made").arg(QDir::toNativeSeparators(user)));
            return QString();
        }
        if (!writeEntries(user, entries))
            return QString();
        chosen = user;
    }
    decided = true;
    stored = true;
    failures.clear();
    return chosen;
}

bool SettingsFile::writeEntries(const QString &path, const QList<QPair<QString, QVariant>> &entries)
{
    const auto fail = [&](const QString &reason) {
        failures.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    };
    // An existing file must open for reading and writing, as the settings
    // class would open it; it is not changed by that. A new one must be one
    // the folder lets us make.
    QFile file(path);
    QByteArray old;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadWrite))
            return fail(file.errorString());
        old = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(file.errorString());
        file.close();
    } else {
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(file.errorString());
        file.close();
        file.remove();
    }
    QByteArray contents;
    const QString why = iniContents(old, entries, &contents);
    if (!why.isEmpty())
        return fail(why);
    WholeFileStore store(path);
    if (!store.write(contents))
        return fail(store.error());
    return true;
}

QString SettingsFile::iniContents(const QByteArray &old, const QList<QPair<QString, QVariant>> &entries,
                                  QByteArray *contents)
{
    // The settings class writes only to files, and its writes are not to
    // be trusted on a full disk: it makes the new text in a scratch copy of
    // the old file, checked by reading it back, and the file itself is
    // written whole from that.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("no scratch folder for the new text: %1").arg(scratch.errorString());
    const QString copy = scratch.filePath(QLatin1String(iniFileName));
    WholeFileStore start(copy);
    if (!start.write(old))
        return QStringLiteral("the new text could not be made in %1: %2")
            .arg(QDir::toNativeSeparators(scratch.path()), start.error());
    QMap<QString, QVariant> expected;
    {
        QSettings settings(copy, QSettings::IniFormat);
        useUtf8Ini(settings);
        expected = allEntries(settings);
        for (const auto &entry : entries) {
            settings.setValue(entry.first, entry.second);
            expected.insert(entry.first, entry.second);
        }
        settings.sync();
    }
    QFile made(copy);
    if (!made.open(QIODevice::ReadOnly))
        return QStringLiteral("the new text could not be read back: %1").arg(made.errorString());
    *contents = made.readAll();
    QSettings check(copy, QSettings::IniFormat);
    useUtf8Ini(check);
    if (check.status() == QSettings::NoError && allEntries(check) == expected)
        return QString();
    const QStorageInfo storage(scratch.path());
    return QStringLiteral("the new text could not be made in %1: %2")
        .arg(QDir::toNativeSeparators(scratch.path()),
             storage.isValid() && storage.bytesAvailable() == 0 ? QStringLiteral("no space left on the disk")
                                                                : QStringLiteral("it did not read back as written"));
}
