/*
 * Shows a window on each given screen, then runs the event loop until input, the last screen's
 * removal or, where the conventions ask, lost activation ends it.
 */
#include "saver/savermode.h"

#include "host/qtmajor.h"
#include "saver/activationwatch.h"
#include "saver/saverscreens.h"
#include "host/saversurface.h"

#include <QApplication>
#include <QScreen>

int runSaver(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens,
             const SaverConventions &conventions)
{
    // Without a window nothing could ever end the loop.
    if (screens.isEmpty())
        return 0;

    prepareSaverSurfaces();
    // Its start-up clock runs from construction, so it is made before any window shows.
    ActivationWatch activation;
    if (conventions.endOnLostActivation) {
        activation.watchApplication();
        QObject::connect(&activation, &ActivationWatch::lost, qApp, &endEventLoop);
    }
    SaverScreens saverScreens(windows);
    // addScreen reads this only when making a window, so it must be set first.
    saverScreens.topmost = conventions.topmost;
    for (QScreen *screen : screens)
        saverScreens.addScreen(screen);
    saverScreens.watchScreens();
    return QApplication::exec();
}
