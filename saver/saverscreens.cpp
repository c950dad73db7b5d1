#include "saver/saverscreens.h"

#include "host/qtmajor.h"
#include "saver/qtmain.h"
#include "host/saversurface.h"

#include <QApplication>
#include <QScreen>

namespace {
void showFullScreen(QtMain *window)
{
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    window->show();
    // On Wayland the compositor alone hands out the keyboard, and the
    // toolkit warns about every request for it.
    if (!onWayland())
        window->activateWindow();
}
} // namespace

SaverScreens::SaverScreens(QList<QSharedPointer<QtMain>> &windows, QObject *parent)
    : QObject(parent)
    , windows(windows)
{
}

void SaverScreens::watchScreens()
{
    connect(qApp, &QGuiApplication::screenAdded, this, &SaverScreens::addScreen);
    connect(qApp, &QGuiApplication::screenRemoved, this, &SaverScreens::removeScreen);
}

void SaverScreens::addScreen(QScreen *screen)
{
    if (windowOf.contains(screen)) {
        moveScreen(screen, screen->geometry());
        return;
    }
    QSharedPointer<QtMain> window(new QtMain);
    windows.append(window);
    windowOf.insert(screen, window.data());
    connect(screen, &QScreen::geometryChanged, this,
            [this, screen](const QRect &geometry) { moveScreen(screen, geometry); });
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    // Without a window manager a full-screen window keeps its old size
    // unless the geometry is set first.
    window->setGeometry(screen->geometry());
    coverWithSaverSurface(window.data(), screen);
    showFullScreen(window.data());
}

void SaverScreens::removeScreen(QScreen *screen)
{
    QtMain *window = windowOf.take(screen);
    if (!window)
        return;
    disconnect(screen, nullptr, this, nullptr);
    window->hide();
    // The screen is going away while its window may be in the middle of an
    // event or have more queued: deleting it here could pull it from under
    // its own handler, so the list lets go of it on the next pass instead.
    QMetaObject::invokeMethod(this, [this, window] { release(window); }, Qt::QueuedConnection);
}

void SaverScreens::moveScreen(QScreen *screen, const QRect &geometry)
{
    QtMain *window = windowOf.value(screen);
    if (!window || window->geometry() == geometry)
        return;
    // A new geometry takes the window out of full-screen state; put it back.
    window->setGeometry(geometry);
    showFullScreen(window);
}

void SaverScreens::release(QtMain *window)
{
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->data() == window) {
            windows.erase(it);
            break;
        }
    }
    // With no screen left there is nothing to show and no window whose
    // input could end the saver.
    if (windowOf.isEmpty())
        endEventLoop();
}
