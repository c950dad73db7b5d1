#include "start/quitonsignals.h"

// Windows ends a screen saver through its windows, not through signals.
void holdTerminationSignals()
{
}

void quitOnTerminationSignals()
{
}
