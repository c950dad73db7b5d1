#include "settings/userconfigfolder.h"

#include <QDir>
#include <QStandardPaths>

QString UserConfigFolder::path()
{
#ifdef Q_OS_WIN
    // Windows always gives it as an absolute path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#else
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(folder)) {
        const QString home = qEnvironmentVariable("HOME");
        folder = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.config") : QString();
    }
#endif
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}
