// The layer-shell module: everything of LayerShellQt, and so of the toolkit's
// Wayland client, that saver windows use. The core library loads it only on
// Wayland (saversurface.cpp).
#include <LayerShellQt/Window>

#include <QScreen>
#include <QString>
#include <QWindow>

// Makes window, not yet shown, a layer surface that covers all of screen.
extern "C" Q_DECL_EXPORT void velloranCoverWithLayerSurface(QWindow *window, QScreen *screen)
{
    LayerShellQt::Window *layer = LayerShellQt::Window::get(window);
    layer->setLayer(LayerShellQt::Window::LayerOverlay);
    layer->setAnchors(LayerShellQt::Window::Anchors(LayerShellQt::Window::AnchorTop)
                      | LayerShellQt::Window::AnchorBottom | LayerShellQt::Window::AnchorLeft
                      | LayerShellQt::Window::AnchorRight);
    // Over the space that panels keep for themselves too.
    layer->setExclusiveZone(-1);
    layer->setKeyboardInteractivity(LayerShellQt::Window::KeyboardInteractivityExclusive);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // layer-shell-qt 6 takes the output from the window's own screen.
    layer->setScreenConfiguration(LayerShellQt::Window::ScreenFromQWindow);
    window->setScreen(screen);
#else
    layer->setDesiredOutput(screen);
#endif
    layer->setScope(QStringLiteral("velloran"));
}
