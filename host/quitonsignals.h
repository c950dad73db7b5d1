#pragma once

// Makes SIGTERM, SIGINT and SIGHUP end the event loop with 0, as quitting
// does, so that whatever follows the loop (the settings dialog storing the
// settings) still runs. The handler only writes to a socket that the event
// loop watches. Nothing on platforms without these signals.

// Holds the three signals back from now on, so that one that comes while
// the toolkit starts waits for the handler instead of killing the process.
// Call before the application object is built.
void holdTerminationSignals();

// Installs the handler, then lets the signals through, a held one
// included: it ends the loop as soon as that runs. Call once, after the
// application object exists. Where no handler can be installed, says so in
// one line on stderr, starting with program, and lets them through all the
// same: they then end the process, without what lost (when given) names,
// such as "storing the settings".
void quitOnTerminationSignals(const char *program, const char *lost = nullptr);
