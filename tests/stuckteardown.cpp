// Preloaded: closing the X connection never returns, as Qt 5.15's Wayland
// client at times waits for ever while it closes its own, so that a test
// sees the toolkit's teardown stuck after the event loop has ended.
#include <unistd.h>

struct xcb_connection_t;

extern "C" void xcb_disconnect(xcb_connection_t *)
{
    for (;;)
        ::pause();
}
