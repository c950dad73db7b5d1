/*
 * Both calls do nothing, so saver windows keep what their caller set.
 */
#include "host/saversurface.h"

#include <QtGlobal>

void prepareSaverSurfaces()
{
}

void coverWithSaverSurface(QWidget *window, QScreen *screen)
{
    Q_UNUSED(window)
    Q_UNUSED(screen)
}
