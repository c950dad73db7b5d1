#pragma once

#include <QtGlobal>

class QString;

// Preview mode: embeds the rain in the host's window that handleText names
// (windowIdFromText) and runs until that window is gone. Without a window
// that is shown, null text included, it ends at once with 0, never putting a
// window of its own on the desktop. Returns the loop's result.
int runPreview(const QString &handleText);

// A host's window id as text, read by one rule wherever it comes from (/p,
// --window-id, XSCREENSAVER_WINDOW): the whole text is decimal digits, or 0x
// or 0X followed by hex digits in either case, and the value fits in 32 bits.
// Anything else names no window and gives 0: signs, spaces, other digits, an
// empty or null text, trailing characters. A leading 0 is still decimal.
quint32 windowIdFromText(const QString &text);
