#pragma once

#include <QtGlobal>

class QString;
class QStringList;

enum class RunMode { Saver, Preview, Configuration, HostWindow, Help, Version };

// The mode a screen-saver host asks for: only the character at index 1 of
// the first argument counts (/s, -S, /screen: saver; /p: preview), lower-cased
// and compared as a whole character; anything else configures.
RunMode runModeFor(const QStringList &arguments);

// What to run, and for RunMode::HostWindow the window to draw in (0 when the
// id given names no window).
struct RunRequest
{
    RunMode mode = RunMode::Configuration;
    quint64 window = 0;
};

// The forms Linux hosts use, tried before the Windows ones:
// --help/-h and --version; XSCREENSAVER_WINDOW (its value, null when unset)
// naming a window, whatever the arguments; -window-id/--window-id ID;
// -root/--root. Without any of these, runModeFor decides.
RunRequest hostRequestFor(const QStringList &arguments, const QString &screensaverWindow);

// An X window id as hosts write it: 0x followed by hex digits in either case,
// or decimal digits alone. 0 for anything else, or when it exceeds 32 bits.
quint32 windowIdFromText(const QString &text);
