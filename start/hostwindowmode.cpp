/*
 * Chooses by the handed-over window: the root leads to runSaver with its default conventions, any
 * other to runPreview.
 */
#include "start/hostwindowmode.h"

#include "host/nativehost.h"
#include "preview/previewmode.h"
#include "saver/savermode.h"
#include "start/runmode.h"

#include <QGuiApplication>

int runInHostWindow(QList<QSharedPointer<QtMain>> &windows, const RunRequest &request)
{
    if (NativeHost(request.window).isRoot())
        return runSaver(windows, QGuiApplication::screens());
    return runPreview(request.window);
}
