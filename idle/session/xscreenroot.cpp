/*
 * Steps through the screens in the connection's setup data, stopping when rem reaches 0, before
 * the list is overrun.
 */
#include "idle/session/xscreenroot.h"

#include <xcb/xcb.h>

std::uint32_t xScreenRoot(xcb_connection_t *connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    return screens.rem ? screens.data->root : 0;
}
