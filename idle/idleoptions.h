#pragma once

#include <QString>
#include <QtContainerFwd>

// What velloran-idle's command line asks for. Parsing never exits; main
// prints and picks the status.
struct IdleOptions
{
    enum class Action { Run, Enable, Disable, Help, Version, Error };

    Action action = Action::Run;
    // The idle time before the saver starts, in milliseconds, as the user
    // gave it (delayText); -1 without one, when SaverDelay picks it from
    // the desktop's.
    qint64 delayMs = -1;
    // The delay as the user wrote it, for the autostart entry.
    QString delayText;
    // For Action::Error: one line, without the program's name.
    QString error;
};

// Reads the arguments (the first is the program): [--after DELAY], --enable,
// --disable, --help/-h, --version. Anything else is an error.
IdleOptions idleOptionsFor(const QStringList &arguments);

// DELAY: whole or decimal minutes ("10", "1.5"), or a number with m or s
// ("10m", "90s"). Positive and at most a day; -1 otherwise.
qint64 delayFromText(const QString &text);

// The text --help prints.
QString idleUsageText();
