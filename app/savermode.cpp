#include "app/savermode.h"

#include "app/qtmain.h"

#include <QApplication>
#include <QScreen>

int runSaver(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens)
{
    // Without a window nothing could ever end the loop.
    if (screens.isEmpty())
        return 0;

    for (QScreen *screen : screens) {
        QSharedPointer<QtMain> window(new QtMain);
        windows.append(window);
        // Without a window manager a full-screen window keeps its old size
        // unless the geometry is set first.
        window->setGeometry(screen->geometry());
        window->showFullScreen();
    }
    return QApplication::exec();
}
