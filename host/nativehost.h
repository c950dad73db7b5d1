#pragma once

#include <QSize>
#include <QtGlobal>

#include <memory>

class QWidget;

// The few native window operations needed on the screen-saver host's window,
// which another program owns: preview mode embeds our window in it, reads its
// client size and tells whether it is still shown; the host-window forms ask
// whether it is the desktop itself. One implementation per platform (Win32,
// X11, and a null one that has no host at all).
//
// The host may vanish at any moment. Every operation copes with a handle that
// names no window, one destroyed meanwhile, or 0: it is then not visible, its
// size is empty and embedding fails, and nothing is reported.
class NativeHost
{
public:
    // handle is the host's native window handle (an HWND or an X window id).
    explicit NativeHost(quint64 handle);
    ~NativeHost();
    NativeHost(const NativeHost &) = delete;
    NativeHost &operator=(const NativeHost &) = delete;

    quint64 handle() const { return window; }

    // Makes widget's native window (created here if needed) a child of the
    // host, so that it is drawn inside it, positioned relative to it and
    // clipped to it. It becomes a true child window, which never takes the
    // activation from the host's top-level window. False when that could
    // not be done. The widget's native window must be destroyed before this
    // object: on some platforms it hangs below a toolkit window that stands
    // in for the host, owned here.
    bool embed(QWidget *widget);

    // Size of the host's client area; empty when the host is gone.
    QSize clientSize() const;

    // True while the host and all its ancestors are shown.
    bool isVisible() const;

    // True when the handle names the desktop itself (an X root window),
    // which is no area to embed in but the whole screen.
    bool isRoot() const;

private:
    // Whatever an implementation keeps about the host besides its handle.
    struct Platform;

    quint64 window = 0;
    std::unique_ptr<Platform> platform;
};
