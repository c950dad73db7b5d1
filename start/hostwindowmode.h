#pragma once

#include <QList>
#include <QSharedPointer>

class QtMain;
struct RunRequest;

// Draws inside the window that a Linux host handed over (request.window), as
// preview mode does, until that window is gone. A host that hands over the
// root window wants the whole screen: that is saver mode, with its windows
// kept in the caller's list. Returns the loop's result.
int runInHostWindow(QList<QSharedPointer<QtMain>> &windows, const RunRequest &request);
