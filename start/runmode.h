#pragma once

#include <QString>

class QStringList;

enum class RunMode { Saver, Preview, Configuration, HostWindow, Help, Version };

// The mode a screen-saver host asks for: only the character at index 1 of
// the first argument counts (/s, -S, /screen: saver; /p: preview), lower-cased
// and compared as a whole character; anything else configures.
RunMode runModeFor(const QStringList &arguments);

// What to run. For RunMode::HostWindow, the window to draw in (0 when the id
// given names no window); for it and RunMode::Preview, that window's id as
// given (null when none was), which preview mode reads by the same rule.
struct RunRequest
{
    RunMode mode = RunMode::Configuration;
    quint64 window = 0;
    QString windowText;
};

// The Windows host's forms alone: runModeFor, with the handle of preview mode
// in the argument after its letter.
RunRequest windowsRequestFor(const QStringList &arguments);

// The forms Linux hosts use, tried before the Windows ones:
// --help/-h and --version; XSCREENSAVER_WINDOW (its value, null when unset)
// naming a window, whatever the arguments; -window-id/--window-id ID;
// -root/--root. Without any of these, windowsRequestFor decides. Window ids
// are read by windowIdFromText.
RunRequest hostRequestFor(const QStringList &arguments, const QString &screensaverWindow);
