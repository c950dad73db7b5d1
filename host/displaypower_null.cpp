#include "host/displaypower.h"

#include <QWidget>

// Platforms that tell a window nothing about its display's power: X11 hosts
// such as xscreensaver stop their savers themselves when the monitor powers
// down, and a Wayland compositor stops sending frames to what cannot be
// seen. The display stays on.

struct DisplayPowerWatch::Platform
{
};

DisplayPowerWatch::DisplayPowerWatch(QWidget *window)
    : QObject(window)
    , window(window)
{
}

DisplayPowerWatch::~DisplayPowerWatch() = default;

bool DisplayPowerWatch::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}
