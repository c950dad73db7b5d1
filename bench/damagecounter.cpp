// Counts what reaches an X screen, without touching the program that draws:
// it asks the X server's DAMAGE extension to report every change to the root
// window (which includes its child windows) and prints one line per report,
//   <CLOCK_REALTIME in ns> <x> <y> <width> <height>
// where x, y, width, height bound the damage since the previous report. Each
// report is acknowledged at once, so a frame pushed as one image gives one
// line; lines closer than a few milliseconds belong to the same frame.
// Runs until the X server goes away or the process is terminated; lines are
// written whole as they come, so a terminated counter loses none.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {
long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "damagecounter: cannot open the display\n");
        return 1;
    }
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "damagecounter: no DAMAGE extension\n");
        return 1;
    }
    std::unique_ptr<xcb_damage_query_version_reply_t, decltype(&std::free)> version(
        xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr), &std::free);
    if (!version) {
        std::fprintf(stderr, "damagecounter: DAMAGE version query failed\n");
        return 1;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_damage_damage_t object = xcb_generate_id(connection);
    xcb_damage_create(connection, object, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(connection);
    std::printf("ready %lld\n", nowNs());
    const int notify = damage->first_event + XCB_DAMAGE_NOTIFY;
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(connection);
        if (!event)
            break;
        if ((event->response_type & 0x7f) == notify) {
            const long long at = nowNs();
            const auto *report = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            // Clearing the damage re-arms the report for the next change.
            xcb_damage_subtract(connection, object, XCB_NONE, XCB_NONE);
            xcb_flush(connection);
            std::printf("%lld %d %d %d %d\n", at, report->area.x, report->area.y, report->area.width,
                        report->area.height);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
