#include "start/leanstart.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifndef Q_OS_WIN
namespace {
const char glIntegrationVariable[] = "QT_XCB_GL_INTEGRATION";
bool userSetEmptyGlIntegration = false;

void restoreGlIntegrationVariable()
{
    if (userSetEmptyGlIntegration)
        qputenv(glIntegrationVariable, QByteArray());
    else
        qunsetenv(glIntegrationVariable);
}

void restoreOnceRunning()
{
    // Pre-routines run before the platform plug-in is loaded, so the
    // variable is put back only once the event loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), restoreGlIntegrationVariable, Qt::QueuedConnection);
}
} // namespace
#endif

void prepareLeanStart()
{
#ifndef Q_OS_WIN
    // Every window here paints with the raster engine, yet the xcb platform
    // loads its GLX integration by default, which maps Mesa's GL driver and
    // LLVM: more than half the peak memory and a third of the start-up time.
    // "none" keeps it out; a value the user set (Qt treats an empty one as
    // unset too) is left alone.
    if (!qEnvironmentVariableIsEmpty(glIntegrationVariable))
        return;
    userSetEmptyGlIntegration = qEnvironmentVariableIsSet(glIntegrationVariable);
    qputenv(glIntegrationVariable, "none");
    // A program started later, such as the browser a link opens, gets the
    // user's environment as it was.
    qAddPreRoutine(restoreOnceRunning);
#endif
}
