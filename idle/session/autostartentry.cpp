#include "idle/session/autostartentry.h"

#include "settings/userconfigfolder.h"
#include "settings/wholefilestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// A value of type string as the desktop entry format escapes it: what
// would end the line or the value, and the backslash that escapes.
QString stringValue(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && escaped.isEmpty())
            // Space before a value is no part of it.
            escaped += QStringLiteral("\\s");
        else
            escaped += c;
    }
    return escaped;
}

// An argument of Exec, quoted as the desktop entry format asks when it
// holds a reserved character; the value's own escapes come on top.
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
    return QLatin1Char('"') + escaped + QLatin1Char('"');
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
    // GLib (2.74) looks for Exec's program before it turns %% into %, and
    // finds none where the program's path holds a %: env is the program
    // there, and the path its first argument, which GLib expands.
    if (program.contains(QLatin1Char('%')))
        exec.prepend(QStringLiteral("env "));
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
        .arg(stringValue(program), stringValue(exec));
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
