#pragma once

#include <QString>

// The user's own XDG autostart entry for the companion,
// ~/.config/autostart/velloran-idle.desktop (under $XDG_CONFIG_HOME when
// that is an absolute path; none without an absolute HOME then, as for
// Velloran's settings): GNOME's and Cinnamon's session managers both start
// what is there at login, and a user turns it on and off without root. Nothing is put in the
// system's autostart folder, so nobody gets it without asking.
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
    // Removes it; true when it is not there (any more).
    bool remove();

    QString error() const { return lastError; }

private:
    static QString noFolder();

    QString lastError;
};

// --enable and --disable: the entry, and the companion of this session
// started or ended to match; --enable with a delay of the user's (delayMs)
// also says when the desktop blanks before it. The exit status.
int enableIdleCompanion(const QString &delayText, qint64 delayMs);
int disableIdleCompanion();
