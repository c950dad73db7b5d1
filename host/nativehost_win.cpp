#include "host/nativehost.h"

#include <QWidget>

#include <windows.h>

// The Windows screen-saver host passes the HWND of its preview area. Handles
// of windows that do not exist make these calls fail harmlessly.

struct NativeHost::Platform
{
};

namespace {
HWND toHwnd(quint64 handle)
{
    return reinterpret_cast<HWND>(quintptr(handle));
}
} // namespace

NativeHost::NativeHost(quint64 handle)
    : window(handle)
{
}

NativeHost::~NativeHost() = default;

bool NativeHost::embed(QWidget *widget)
{
    // winId() creates the native window first where it does not exist yet.
    const HWND child = reinterpret_cast<HWND>(widget->winId());
    // A window that was a child of the desktop must become a child window
    // before it gets a parent. Left a pop-up, it is shown inside the host
    // but still takes the activation, and the host's dialog loses the
    // keyboard whenever the preview starts.
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    SetWindowLongPtrW(child, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | LONG_PTR(WS_CHILD));
    return SetParent(child, toHwnd(window)) != nullptr;
}

QSize NativeHost::clientSize() const
{
    RECT area{};
    if (!GetClientRect(toHwnd(window), &area))
        return QSize(0, 0);
    return QSize(int(area.right), int(area.bottom));
}

bool NativeHost::isVisible() const
{
    return IsWindowVisible(toHwnd(window)) != FALSE;
}

bool NativeHost::isRoot() const
{
    // The Windows host only ever hands over its preview area.
    return false;
}
