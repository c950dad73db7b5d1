/*
 * Picks the session's desktop name from the environment and answers from it how a program can be
 * started at login. current() finds the name, and the constructor splits and classifies it once.
 * configFile() and startLine() then only compare key, the lower-case first name.
 */
#include "idle/session/sessiondesktop.h"

#include <QFileInfo>
#include <QStringList>

namespace {
// Lower case, as they are compared; any one of a list counts
// ("ubuntu:GNOME", "Budgie:GNOME").
const QStringList xdgAutostart{
    QStringLiteral("gnome"),  QStringLiteral("gnome-classic"), QStringLiteral("gnome-flashback"),
    QStringLiteral("x-cinnamon"), QStringLiteral("cinnamon"), QStringLiteral("kde"),
    QStringLiteral("plasma"), QStringLiteral("plasmawayland"), QStringLiteral("xfce"),
    QStringLiteral("lxqt"),   QStringLiteral("lxde"),          QStringLiteral("mate"),
    QStringLiteral("budgie"), QStringLiteral("budgie-desktop"), QStringLiteral("unity"),
    QStringLiteral("pantheon"), QStringLiteral("deepin"),      QStringLiteral("dde")};
} // namespace

SessionDesktop SessionDesktop::current()
{
    // The first variable that leaves a name wins. fileName() keeps what follows the last slash:
    // /usr/share/xsessions/gnome gives gnome, while ubuntu:GNOME stays whole.
    for (const char *variable : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
        // DESKTOP_SESSION may be a session file's path.
        const QString value = QFileInfo(qEnvironmentVariable(variable).trimmed()).fileName();
        if (!value.isEmpty())
            return SessionDesktop(value);
    }
    return SessionDesktop(QString());
}

SessionDesktop::SessionDesktop(const QString &name)
{
    const QStringList names = name.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    desktopName = names.isEmpty() ? QString() : names.first();
    key = desktopName.toLower();
    // The flags look at the whole list, unlike key: ubuntu:GNOME has the key ubuntu, yet gnome
    // sets autostart.
    for (const QString &one : names) {
        const QString lower = one.toLower();
        autostart = autostart || xdgAutostart.contains(lower);
        kde = kde || lower == QLatin1String("kde") || lower.startsWith(QLatin1String("plasma"));
    }
}

QString SessionDesktop::configFile() const
{
    if (key == QLatin1String("sway"))
        return QStringLiteral("~/.config/sway/config");
    if (key == QLatin1String("i3"))
        return QStringLiteral("~/.config/i3/config");
    if (key == QLatin1String("hyprland"))
        return QStringLiteral("~/.config/hypr/hyprland.conf");
    if (key == QLatin1String("openbox"))
        return QStringLiteral("~/.config/openbox/autostart");
    if (key == QLatin1String("labwc"))
        return QStringLiteral("~/.config/labwc/autostart");
    // Empty means no file is known for this session; startLine() still returns a line then, in its
    // shell form.
    return QString();
}

QString SessionDesktop::startLine(const QString &command) const
{
    if (key == QLatin1String("sway") || key == QLatin1String("i3"))
        return QStringLiteral("exec ") + command;
    if (key == QLatin1String("hyprland"))
        return QStringLiteral("exec-once = ") + command;
    // A shell script: openbox's and labwc's autostart, ~/.xinitrc,
    // ~/.xsession.
    return command + QStringLiteral(" &");
}
