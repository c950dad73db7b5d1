#include "start/hostwindowmode.h"

#include "saver/qtmain.h"
#include "saver/savermode.h"
#include "host/nativehost.h"
#include "preview/previewmode.h"

#include <QGuiApplication>

int runInHostWindow(QList<QSharedPointer<QtMain>> &windows, quint64 window)
{
    if (NativeHost(window).isRoot())
        return runSaver(windows, QGuiApplication::screens());
    return runPreviewIn(window);
}
