#pragma once

#include "start/runmode.h"

#include <QtContainerFwd>

#include <optional>

class QString;

// The command line is read in two steps, by the one parser in runmode.h. The
// toolkit takes its own options (-platform, -display and the like) out of the
// arguments as it starts, and only what it leaves says which mode to run; but
// --help and --version, which can stand anywhere, need no display and so are
// answered before it starts.

// Answers what needs no toolkit, on platforms other than Windows: --help and
// --version print to stdout and give 0. Otherwise nothing: start the toolkit.
// argv is left untouched.
std::optional<int> answerBeforeToolkit(int argc, char *argv[]);

// Once the toolkit runs, what the process is asked to run: on Windows the
// host's mode table alone, elsewhere the Linux host forms first, with
// XSCREENSAVER_WINDOW read here.
RunRequest requestedRun(const QStringList &arguments);
