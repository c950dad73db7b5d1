#include "host/displaypower.h"

// What every platform shares; registering for the notices is in
// displaypower_<platform>.cpp.

void DisplayPowerWatch::report(Display display)
{
    if (display == state)
        return;
    state = display;
    emit changed(display);
}
