#pragma once

#include "start/runmode.h"

#include <optional>

class QString;
class QStringList;

// What the process is asked to run: on Windows the host's mode table alone,
// elsewhere the Linux host forms first, with XSCREENSAVER_WINDOW read here.
RunRequest requestedRun(const QStringList &arguments);

// Answers what needs no toolkit, on platforms other than Windows: --help and
// --version print to stdout and give 0. Otherwise nothing: start the toolkit.
// argv is left untouched.
std::optional<int> answerBeforeToolkit(int argc, char *argv[]);

// The short usage that --help prints.
QString usageText();
