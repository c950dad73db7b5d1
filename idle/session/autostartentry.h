#pragma once

#include <QString>

// The user's own XDG autostart entry for the companion,
// ~/.config/autostart/velloran-idle.desktop (under $XDG_CONFIG_HOME when
// that is an absolute path; none without an absolute HOME then, as for
// Velloran's settings): the session managers of GNOME, Cinnamon, KDE
// Plasma, Xfce, LXQt and the other desktops that run XDG autostart start
// what is there at login (SessionDesktop), and a user turns it on and off
// without root. Nothing is put in the system's autostart folder, so nobody
// gets it without asking. The entry names no desktop: where another saver
// host runs, the companion defers to it by itself.
class AutostartEntry
{
public:
    // Empty when the user has no configuration folder.
    static QString path();

    // The entry's text, running program with the delay as the user wrote
    // it (empty: the default).
    static QString text(const QString &program, const QString &delayText);

    // Writes the entry; false with a line in error() when it could not.
    bool write(const QString &program, const QString &delayText);
    // Removes it; true when it is not there (any more), with removed set
    // when it was.
    bool remove(bool *removed = nullptr);

    QString error() const { return lastError; }

private:
    static QString noFolder();

    QString lastError;
};
