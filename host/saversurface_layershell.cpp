#include "host/saversurface.h"

#include <LayerShellQt/Window>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
const char shellVariable[] = "QT_WAYLAND_SHELL_INTEGRATION";
bool layerShellAsked = false;

// Whether layer-shell-qt's plug-in for the toolkit is installed: asked for
// without it, the toolkit would warn on every start.
bool layerShellPluginFound()
{
    const QStringList folders = QCoreApplication::libraryPaths();
    return std::any_of(folders.begin(), folders.end(), [](const QString &folder) {
        return QFileInfo::exists(folder + QStringLiteral("/wayland-shell-integration/liblayer-shell.so"));
    });
}
} // namespace

void prepareSaverSurfaces()
{
    // The Wayland platform picks its shell when it shows its first window,
    // trying the names in this list in turn, so this still applies once the
    // toolkit runs. Saver mode starts no other program that would inherit it.
    if (qEnvironmentVariableIsEmpty(shellVariable) && layerShellPluginFound())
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
