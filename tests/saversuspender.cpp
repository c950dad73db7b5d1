// A program that suspends the X server's screen saver, as SDL does for a
// game (XScreenSaverSuspend, MIT-SCREEN-SAVER 1.1), and never resets the
// idle time, then holds on until it is killed:
//   saversuspender
// Prints "suspended" on one line once the server has the request, or
// "error" when it has no MIT-SCREEN-SAVER. The suspension ends with its
// connection.
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_query_extension_reply_t *saver =
        xcb_connection_has_error(connection) ? nullptr : xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!saver || !saver->present) {
        std::printf("error\n");
        return 1;
    }
    xcb_screensaver_suspend(connection, 1);
    // A round trip: the suspension is in force once it answers.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("suspended\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
