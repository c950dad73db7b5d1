#include "host/saversurface.h"

#include <LayerShellQt/Window>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {
const char shellVariable[] = "QT_WAYLAND_SHELL_INTEGRATION";
bool layerShellAsked = false;
} // namespace

void prepareSaverSurfaces()
{
    // The Wayland platform picks its shell when it shows its first window,
    // trying the names in this list in turn, so this still applies once the
    // toolkit runs. Saver mode starts no other program that would inherit it.
    if (qEnvironmentVariableIsEmpty(shellVariable))
        qputenv(shellVariable, "layer-shell;xdg-shell;wl-shell");
    layerShellAsked = qgetenv(shellVariable).split(';').contains("layer-shell");
}

void coverWithSaverSurface(QWidget *window, QScreen *screen)
{
    if (!layerShellAsked || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The layer surface is made when the window is first shown, from what
    // is set here.
    window->winId();
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    LayerShellQt::Window *layer = LayerShellQt::Window::get(handle);
    layer->setLayer(LayerShellQt::Window::LayerOverlay);
    layer->setAnchors(LayerShellQt::Window::Anchors(LayerShellQt::Window::AnchorTop)
                      | LayerShellQt::Window::AnchorBottom | LayerShellQt::Window::AnchorLeft
                      | LayerShellQt::Window::AnchorRight);
    // Over the space that panels keep for themselves too.
    layer->setExclusiveZone(-1);
    layer->setKeyboardInteractivity(LayerShellQt::Window::KeyboardInteractivityExclusive);
    layer->setDesiredOutput(screen);
    layer->setScope(QStringLiteral("velloran"));
}
