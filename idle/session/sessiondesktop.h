#pragma once

#include <QString>

// The desktop or window manager of this session, as it names itself
// (XDG_CURRENT_DESKTOP, else XDG_SESSION_DESKTOP, else DESKTOP_SESSION), and
// whether its session starts what is in the XDG autostart folder at login.
// GNOME, Cinnamon, KDE Plasma, Xfce, LXQt, LXDE, MATE, Budgie, Unity,
// Pantheon and Deepin do; everything else, sway, i3, Hyprland and other
// bare window managers, or a session that names nothing, counts as one that
// does not: there the user adds a line to the window manager's own
// configuration.
class SessionDesktop
{
public:
    // This process's session.
    static SessionDesktop current();

    explicit SessionDesktop(const QString &name);

    // As the session names it ("sway"), the first of a list; empty when
    // it names none.
    QString name() const { return desktopName; }
    bool runsXdgAutostart() const { return autostart; }
    // KDE Plasma, whose screen locker has a delay of its own.
    bool isKde() const { return kde; }

    // For a session without XDG autostart: the file to add to and the line
    // that starts command there at every login.
    QString configFile() const;
    QString startLine(const QString &command) const;

private:
    QString desktopName;
    QString key;
    bool autostart = false;
    bool kde = false;
};
