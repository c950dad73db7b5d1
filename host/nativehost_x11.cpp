#include "host/nativehost.h"

#include "host/qtmajor.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSet>
#include <QWidget>
#include <QWindow>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QX11Info>
#endif

#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>

// The host is a window of another X client, which may destroy it at any
// moment, and ours with it. Our own queries are checked requests, whose
// errors come back with the reply. The toolkit's requests on our window
// (painting, mapping, its destruction) are not, and once the host is gone
// they fail with errors that the toolkit would print: a filter drops the
// errors about the host's window and ours, and after those what follows
// from them.

namespace {
// The toolkit's own connection, or null when it does not run on X (the
// offscreen platform in tests, Wayland), where there is no host to talk to.
xcb_connection_t *toolkitConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
#else
    return QX11Info::connection();
#endif
}

// Frees an xcb reply or error when it goes out of scope.
template <typename T>
struct Freed
{
    T *data = nullptr;
    ~Freed() { std::free(data); }
};

class WindowErrorFilter : public QAbstractNativeEventFilter
{
public:
    QSet<quint32> windows;

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *result) override
    {
        Q_UNUSED(result)
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (event->response_type != 0)
            return false;
        const auto *error = static_cast<const xcb_generic_error_t *>(message);
        const quint8 code = error->error_code;
        if ((code == XCB_WINDOW || code == XCB_DRAWABLE) && windows.contains(error->resource_id)) {
            windowsGone = true;
            return true;
        }
        // Once our window has gone with its host, the toolkit's requests
        // still fail on what it made for that window, such as a graphics
        // context whose creation already failed. The program ends at the
        // next tick; until then those errors are expected too.
        return windowsGone
            && (code == XCB_WINDOW || code == XCB_DRAWABLE || code == XCB_PIXMAP || code == XCB_G_CONTEXT);
    }

private:
    bool windowsGone = false;
};
} // namespace

struct NativeHost::Platform
{
    WindowErrorFilter errors;
    // The toolkit's stand-in for the host window; our window becomes its child.
    std::unique_ptr<QWindow> foreign;
};

NativeHost::NativeHost(quint64 handle)
    : window(handle)
{
    if (!toolkitConnection())
        return;
    platform.reset(new Platform);
    platform->errors.windows.insert(quint32(window));
    QCoreApplication::instance()->installNativeEventFilter(&platform->errors);
}

NativeHost::~NativeHost() = default;

namespace {
bool isWindowId(quint64 handle)
{
    return handle != 0 && handle <= std::numeric_limits<xcb_window_t>::max();
}

struct Place
{
    xcb_window_t root = 0;
    xcb_window_t parent = 0;
};

// Where window sits in the window tree; zeros when it is gone.
Place placeOf(xcb_connection_t *connection, xcb_window_t window)
{
    Freed<xcb_generic_error_t> error;
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error.data)};
    if (!tree.data)
        return Place();
    return Place{tree.data->root, tree.data->parent};
}
} // namespace

bool NativeHost::embed(QWidget *widget)
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || !platform || !isVisible())
        return false;
    // A child of the root window would be a window on the desktop, which a
    // preview must never become.
    if (isRoot())
        return false;
    platform->errors.windows.insert(quint32(widget->winId()));
    // The toolkit's foreign-window embedding, unlike a bare ReparentWindow,
    // also tells the toolkit that the window is no longer top-level, so that
    // its geometry is taken relative to the host.
    platform->foreign.reset(QWindow::fromWinId(WId(window)));
    widget->windowHandle()->setParent(platform->foreign.get());
    // The toolkit may have made a new native window on the way.
    const auto child = xcb_window_t(widget->winId());
    platform->errors.windows.insert(child);
    // The host may have been destroyed before the server saw the request;
    // then the window is still top-level and must not be shown.
    return placeOf(connection, child).parent == xcb_window_t(window);
}

QSize NativeHost::clientSize() const
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || !isWindowId(window))
        return QSize(0, 0);
    Freed<xcb_generic_error_t> error;
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_window_t(window)), &error.data)};
    if (!geometry.data)
        return QSize(0, 0);
    return QSize(geometry.data->width, geometry.data->height);
}

bool NativeHost::isVisible() const
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || !isWindowId(window))
        return false;
    Freed<xcb_generic_error_t> error;
    Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window)), &error.data)};
    // Viewable: mapped, and so are all its ancestors.
    return attributes.data && attributes.data->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool NativeHost::isRoot() const
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || !isWindowId(window))
        return false;
    return placeOf(connection, xcb_window_t(window)).root == xcb_window_t(window);
}
