#pragma once

#include <QtGlobal>

class QString;

// --enable and --disable: the entry, and the companion of this session
// started or ended to match; --enable with a delay of the user's (delayMs)
// also says when the desktop blanks before it. In a session without XDG
// autostart, --enable writes nothing and prints the line for the window
// manager's configuration, and --disable, finding no entry, ends the
// companion and reminds the user of that line. Where another saver host
// runs (SaverHost), --enable says so and changes nothing. The exit status.
int enableIdleCompanion(const QString &delayText, qint64 delayMs);
int disableIdleCompanion();
