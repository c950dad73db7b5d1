#include "idle/delay/xblankdelay.h"

#include "idle/session/xscreenroot.h"

#include <QSocketNotifier>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
template<typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
} // namespace

XBlankDelay *XBlankDelay::forDisplay(QObject *parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    const std::uint32_t root = xcb_connection_has_error(connection) ? 0 : xScreenRoot(connection, screenNumber);
    if (root == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return new XBlankDelay(connection, root, parent);
}

XBlankDelay::XBlankDelay(xcb_connection_t *connection, std::uint32_t root, QObject *parent)
    : QObject(parent)
    , connection(connection)
{
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(connection, &xcb_dpms_id);
    hasDpms = dpms && dpms->present;
    const xcb_query_extension_reply_t *saver = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (saver && saver->present) {
        saverEvent = std::uint8_t(saver->first_event + XCB_SCREENSAVER_NOTIFY);
        // Only this client's selection: others' stay as they are.
        xcb_screensaver_select_input(connection, root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &XBlankDelay::onEvents);
    }
    read();
    onEvents();
}

XBlankDelay::~XBlankDelay()
{
    xcb_disconnect(connection);
}

void XBlankDelay::reread()
{
    update();
    // Its replies may have brought the server's events in with them, where
    // the notifier never sees them.
    onEvents();
}

void XBlankDelay::update()
{
    const qint64 before = blankMs;
    const By beforeBy = blankBy;
    read();
    if (blankMs != before || blankBy != beforeBy)
        emit changed();
}

void XBlankDelay::read()
{
    // Both asked at once: one round trip.
    const xcb_get_screen_saver_cookie_t saverAsked = xcb_get_screen_saver(connection);
    const xcb_dpms_info_cookie_t dpmsAsked = hasDpms ? xcb_dpms_info(connection) : xcb_dpms_info_cookie_t{0};
    const xcb_dpms_get_timeouts_cookie_t timeoutsAsked =
        hasDpms ? xcb_dpms_get_timeouts(connection) : xcb_dpms_get_timeouts_cookie_t{0};
    const Owned<xcb_get_screen_saver_reply_t> saver(xcb_get_screen_saver_reply(connection, saverAsked, nullptr),
                                                     &std::free);
    blankMs = saver ? qint64(saver->timeout) * 1000 : 0;
    blankBy = blankMs > 0 ? By::ScreenSaver : By::Nothing;
    if (!hasDpms)
        return;
    const Owned<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(connection, dpmsAsked, nullptr), &std::free);
    const Owned<xcb_dpms_get_timeouts_reply_t> timeouts(
        xcb_dpms_get_timeouts_reply(connection, timeoutsAsked, nullptr), &std::free);
    if (!info || !info->state || !timeouts)
        return;
    // Each is 0 when off; the first that is set darkens the screen.
    for (const std::uint16_t seconds : {timeouts->standby_timeout, timeouts->suspend_timeout, timeouts->off_timeout}) {
        const qint64 ms = qint64(seconds) * 1000;
        if (ms > 0 && (blankMs == 0 || ms < blankMs)) {
            blankMs = ms;
            blankBy = By::Dpms;
        }
    }
}

void XBlankDelay::onEvents()
{
    // A read may bring more events in with its replies: drain again after
    // each, until none asks for one.
    bool saverChanged = true;
    while (saverChanged) {
        saverChanged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            saverChanged = saverChanged || (saverEvent != 0 && (event->response_type & 0x7f) == saverEvent);
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            // The server went away; the source of idleness says so and ends.
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (saverChanged)
            update();
    }
}
