#include "idle/session/autostartentry.h"

#include "settings/userconfigfolder.h"
#include "settings/wholefilestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// An argument of Exec, quoted as the desktop entry format asks when it
// holds a reserved character.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (std::none_of(quoted.begin(), quoted.end(), [](QChar c) { return reserved.contains(c); }))
        return quoted;
    QString escaped;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // The entry format escapes backslashes once more in string values.
    return QLatin1Char('"') + escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")) + QLatin1Char('"');
}

} // namespace

QString AutostartEntry::path()
{
    // The same folder as Velloran's own settings.
    const QString folder = UserConfigFolder::path();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/autostart/velloran-idle.desktop");
}

QString AutostartEntry::noFolder()
{
    return QStringLiteral("no folder for the autostart entry: neither XDG_CONFIG_HOME nor HOME is an absolute path");
}

QString AutostartEntry::text(const QString &program, const QString &delayText)
{
    QString exec = execArgument(program);
    if (!delayText.isEmpty())
        exec += QStringLiteral(" --after ") + execArgument(delayText);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velloran at idle\n"
                          "Comment=Starts the Velloran screen saver when the desktop is idle\n"
                          "Icon=velloran\n"
                          "TryExec=%1\n"
                          "Exec=%2\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(program, exec);
}

bool AutostartEntry::write(const QString &program, const QString &delayText)
{
    const QString file = path();
    if (file.isEmpty()) {
        lastError = noFolder();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(file).path())) {
        lastError = QStringLiteral("cannot make the folder of %1").arg(file);
        return false;
    }
    WholeFileStore entry(file);
    if (!entry.write(text(program, delayText).toUtf8())) {
        lastError = QStringLiteral("cannot write %1: %2").arg(file, entry.error());
        return false;
    }
    return true;
}

bool AutostartEntry::remove(bool *removed)
{
    if (removed)
        *removed = false;
    const QString file = path();
    if (file.isEmpty()) {
        lastError = noFolder();
        return false;
    }
    QFile entry(file);
    if (!entry.exists())
        return true;
    if (!entry.remove()) {
        lastError = QStringLiteral("cannot remove %1: %2").arg(file, entry.errorString());
        return false;
    }
    if (removed)
        *removed = true;
    return true;
}
