#include "host/nativehost.h"

// Platforms without a screen-saver host: there is never a window to embed in,
// so preview mode ends at once.

struct NativeHost::Platform
{
};

NativeHost::NativeHost(quint64 handle)
    : window(handle)
{
}

NativeHost::~NativeHost() = default;

bool NativeHost::embed(QWidget *widget)
{
    Q_UNUSED(widget)
    return false;
}

QSize NativeHost::clientSize() const
{
    return QSize(0, 0);
}

bool NativeHost::isVisible() const
{
    return false;
}

bool NativeHost::isRoot() const
{
    return false;
}
