#pragma once

#include "host/saversurface.h"

#include <QList>
#include <QSharedPointer>

class QScreen;
class QtMain;

// Saver mode: one full-screen window per screen, in the given order, kept in
// the caller's list so that they outlive the event loop. Screens added,
// removed or resized while it runs get, lose or refit their window. Returns
// the loop's result, or 0 at once when there is no screen to show a window on
// (nothing could end the loop then); it also ends with 0 once the last
// screen is gone. With the conventions of a Windows host the windows are
// topmost; with those of a Windows host, or of an X11 saver asked to end on a
// lost focus, the loop ends with 0 once another program takes the
// activation.
int runSaver(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens,
             const SaverConventions &conventions = saverConventions());
