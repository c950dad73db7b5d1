/*
 * Decides by the handle alone: a root window gets the saver on every screen, any other a preview
 * inside it.
 */
#include "app/hostwindowmode.h"

#include "app/qtmain.h"
#include "app/savermode.h"
#include "host/nativehost.h"
#include "host/previewmode.h"

#include <QGuiApplication>

int runInHostWindow(QList<QSharedPointer<QtMain>> &windows, quint64 window)
{
    if (NativeHost(window).isRoot())
        return runSaver(windows, QGuiApplication::screens());
    return runPreviewIn(window);
}
