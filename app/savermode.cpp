/*
 * Puts the saver on the given screens, then blocks in the event loop until that ends.
 */
#include "app/savermode.h"

#include "app/saverscreens.h"
#include "host/saversurface.h"

#include <QApplication>
#include <QScreen>

int runSaver(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens)
{
    // Without a window nothing could ever end the loop.
    if (screens.isEmpty())
        return 0;

    prepareSaverSurfaces();
    // Stays alive on this stack frame for as long as the loop runs.
    SaverScreens saverScreens(windows);
    for (QScreen *screen : screens)
        saverScreens.addScreen(screen);
    saverScreens.watchScreens();
    return QApplication::exec();
}
