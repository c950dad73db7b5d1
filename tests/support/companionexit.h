#pragma once

#include "velloranprocess.h"
#include "waylandtrace.h"

#include <QByteArray>
#include <QList>

// velloran-idle as the tests end it and read it.

// Ends the companion with SIGTERM; its exit code, or -1.
inline int endCompanion(VelloranProcess &companion)
{
    companion.terminate();
    if (!companion.waitForFinished(20000) || companion.exitStatus() != QProcess::NormalExit)
        return -1;
    return companion.exitCode();
}

// What the companion itself said, its saver's lines left out, and the
// saver's Wayland log where WAYLAND_DEBUG asked for one.
inline QList<QByteArray> companionLines(VelloranProcess &companion)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : WaylandTrace(companion.errorOutput()).otherLines())
        if (line.startsWith("velloran-idle:"))
            lines << line;
    return lines;
}
