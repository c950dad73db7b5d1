// The layer-shell module: everything of LayerShellQt, and so of the toolkit's
// Wayland client, that saver windows use. The core library loads it only on
// Wayland (saversurface.cpp).
#include <LayerShellQt/Window>

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWindow>

#include <wayland-client.h>

#include <cstring>

// Whether the compositor offers the layer-shell protocol. Qt 6's layer-shell
// plug-in warns on every window where it does not (GNOME, Weston), so it is
// asked for only where it is offered; Qt 5's falls back to the next shell
// quietly.
extern "C" Q_DECL_EXPORT bool velloranCompositorOffersLayerShell()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    wl_display *display = wayland ? wayland->display() : nullptr;
    if (!display)
        return false;
    // A registry of our own, on a queue of our own, so that the toolkit's
    // queue sees none of its events.
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
                *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &offered);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    return offered;
#else
    return true;
#endif
}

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
