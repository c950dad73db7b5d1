#pragma once

// Makes SIGTERM, SIGINT and SIGHUP end the event loop with 0, as quitting
// does, so that whatever follows the loop (the settings dialog storing the
// settings) still runs. The handler only writes to a socket that the event
// loop watches. Call once, after the application object exists. Nothing on
// platforms without these signals.
void quitOnTerminationSignals();
