#pragma once

#include <QtContainerFwd>
#include <QtGlobal>

class QString;

enum class RunMode { Saver, Preview, Configuration, HostWindow, Help, Version };

// The mode a screen-saver host asks for: only the character at index 1 of
// the first argument counts (/s, -S, /screen: saver; /p: preview), lower-cased
// and compared as a whole character; anything else configures.
RunMode runModeFor(const QStringList &arguments);

// What to run. For RunMode::HostWindow and RunMode::Preview, the window to
// draw in, read by windowIdFromText (0 when none was given or the text names
// none). endOnFocusLoss: saver mode was asked to end when another program
// takes the keyboard focus (--end-on-focus-loss, which velloran-idle passes).
struct RunRequest
{
    RunMode mode = RunMode::Configuration;
    quint64 window = 0;
    bool endOnFocusLoss = false;
};

// A host's window id as text, read by one rule wherever it comes from (/p,
// --window-id, XSCREENSAVER_WINDOW): the whole text is decimal digits, or 0x
// or 0X followed by hex digits in either case, and the value fits in 32 bits.
// Anything else names no window and gives 0: signs, spaces, other digits, an
// empty or null text, trailing characters. A leading 0 is still decimal.
quint32 windowIdFromText(const QString &text);

// The Windows host's forms alone: runModeFor, with the handle of preview mode
// in the argument after its letter.
RunRequest windowsRequestFor(const QStringList &arguments);

// The forms Linux hosts use, tried before the Windows ones:
// --help/-h and --version; XSCREENSAVER_WINDOW (its value, null when unset)
// naming a window, whatever the arguments; -window-id/--window-id ID;
// -root/--root. Without any of these, windowsRequestFor decides. Window ids
// are read by windowIdFromText. --end-on-focus-loss, anywhere, sets
// endOnFocusLoss and chooses no mode itself.
RunRequest hostRequestFor(const QStringList &arguments, const QString &screensaverWindow);
