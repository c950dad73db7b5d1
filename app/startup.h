#pragma once

#include "app/runmode.h"

#include <optional>

class QByteArray;
class QProcessEnvironment;
class QString;
class QStringList;

// What the process is asked to run: on Windows the host's mode table alone,
// elsewhere the Linux host forms first, with XSCREENSAVER_WINDOW read here.
RunRequest requestedRun(const QStringList &arguments);

// Answers what needs no toolkit, on platforms other than Windows: --help and
// --version print to stdout and give 0; a display that the toolkit would
// fail to open gives one line on stderr and 1. Otherwise nothing: start the
// toolkit. argv is left untouched.
std::optional<int> answerBeforeToolkit(int argc, char *argv[]);

// The short usage that --help prints.
QString usageText();

// Whether the toolkit, started with these arguments in this environment,
// will first try its X11 platform, and so needs an X display. A platform
// chosen by -platform or QT_QPA_PLATFORM (offscreen, wayland) needs none.
bool toolkitStartsOnX11(const QStringList &arguments, const QProcessEnvironment &environment);

// The display named by -display NAME, as the toolkit reads it; empty when
// none is given, so that DISPLAY applies.
QByteArray displayArgument(const QStringList &arguments);
