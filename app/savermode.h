#pragma once

#include <QList>
#include <QSharedPointer>

class QScreen;
class QtMain;

// Saver mode: one full-screen window per screen, in the given order, kept in
// the caller's list so that they outlive the event loop. Returns the loop's
// result, or 0 at once when there is no screen to show a window on.
int runSaver(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens);
