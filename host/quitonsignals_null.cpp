#include "host/quitonsignals.h"

// Windows ends a screen saver through its windows, not through signals.
void holdTerminationSignals()
{
}

void quitOnTerminationSignals(const char *, const char *)
{
}
