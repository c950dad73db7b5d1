#pragma once

#include <cstdint>

struct xcb_connection_t;

// The root window of screen screenNumber of the X server on connection, as
// xcb_connect() names the display's screen; 0 where the server has no such
// screen.
std::uint32_t xScreenRoot(xcb_connection_t *connection, int screenNumber);
