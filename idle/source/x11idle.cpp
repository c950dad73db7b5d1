#include "idle/source/x11idle.h"

#include "idle/session/xscreenroot.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/screensaver.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// SYNC's 64-bit values are two 32-bit halves.
xcb_sync_int64_t syncValue(qint64 value)
{
    return xcb_sync_int64_t{int32_t(value >> 32), uint32_t(value & 0xffffffff)};
}

// The IDLETIME counter among the server's system counters, or 0. The list
// is read from the reply's own bytes: libxcb's accessors pad each entry's
// head to 16 bytes where the protocol has 14, and misplace the names.
uint32_t idleTimeCounter(xcb_connection_t *connection)
{
    xcb_sync_list_system_counters_reply_t *list =
        xcb_sync_list_system_counters_reply(connection, xcb_sync_list_system_counters(connection), nullptr);
    if (!list)
        return 0;
    const auto *entry = reinterpret_cast<const uint8_t *>(list + 1);
    const uint8_t *end = reinterpret_cast<const uint8_t *>(list) + 32 + size_t(list->length) * 4;
    // Each: counter (4), resolution (8), name length (2), name, padding to 4.
    const size_t head = 14;
    uint32_t found = 0;
    for (uint32_t i = 0; i < list->counters_len && entry + head <= end; ++i) {
        uint32_t counter = 0;
        uint16_t length = 0;
        std::memcpy(&counter, entry, 4);
        std::memcpy(&length, entry + 12, 2);
        if (entry + head + length > end)
            break;
        if (length == 8 && std::memcmp(entry + head, "IDLETIME", 8) == 0) {
            found = counter;
            break;
        }
        entry += (head + length + 3) & ~size_t(3);
    }
    std::free(list);
    return found;
}

// How long past its timeout the server's own saver may still be off, its
// timer not yet run, before a suspension is what keeps it off.
const qint64 saverLateMs = 1000;

QString wentAway()
{
    return QStringLiteral("the X server on %1 went away; ending.").arg(qEnvironmentVariable("DISPLAY"));
}
} // namespace

X11Idle *X11Idle::forDisplay(qint64 delayMs, QString *why, bool *gone, QObject *parent)
{
    *gone = false;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *why = QStringLiteral("no X display (DISPLAY is not set)");
        return nullptr;
    }
    // Xwayland counts only the input its own windows get: typing into a
    // Wayland window would look like idleness.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        *why = QStringLiteral("a Wayland session, whose Xwayland sees only the input of X11 windows");
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        *why = QStringLiteral("no X server on %1").arg(qEnvironmentVariable("DISPLAY"));
        return nullptr;
    }
    auto refuse = [&](const QString &reason) -> X11Idle * {
        // A server that ended while it answered lacks nothing: it went
        // away, as it may later on.
        *gone = xcb_connection_has_error(connection);
        *why = *gone ? wentAway() : reason;
        xcb_disconnect(connection);
        return nullptr;
    };
    const xcb_query_extension_reply_t *sync = xcb_get_extension_data(connection, &xcb_sync_id);
    if (!sync || !sync->present)
        return refuse(QStringLiteral("the X server has no SYNC extension"));
    xcb_sync_initialize_reply_t *version = xcb_sync_initialize_reply(
        connection, xcb_sync_initialize(connection, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr);
    if (!version)
        return refuse(QStringLiteral("the X server's SYNC extension did not answer"));
    std::free(version);
    const uint32_t counter = idleTimeCounter(connection);
    if (counter == 0)
        return refuse(QStringLiteral("the X server's SYNC extension has no IDLETIME counter"));
    const std::uint32_t root = xScreenRoot(connection, screenNumber);
    if (root == 0)
        return refuse(QStringLiteral("the X server has no screen %1").arg(screenNumber));
    const xcb_query_extension_reply_t *saver = xcb_get_extension_data(connection, &xcb_screensaver_id);
    return new X11Idle(connection, root, counter, sync->first_event, saver && saver->present, delayMs,
                       parent);
}

X11Idle::X11Idle(xcb_connection_t *connection, uint32_t root, uint32_t counter, uint8_t firstEvent, bool saverInfo,
                 qint64 delayMs, QObject *parent)
    : IdleSource(parent)
    , connection(connection)
    , notifier(new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this))
    , root(root)
    , counter(counter)
    , firstEvent(firstEvent)
    , saverInfo(saverInfo)
    , delayMs(delayMs)
{
    connect(notifier, &QSocketNotifier::activated, this, &X11Idle::readEvents);
    askAgain.setSingleShot(true);
    connect(&askAgain, &QTimer::timeout, this, [this] {
        onIdleTime();
        // The replies may have brought events in with them.
        readEvents();
    });
    idleAlarm = xcb_generate_id(connection);
    resumedAlarm = xcb_generate_id(connection);
    arm(idleAlarm, true, XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, delayMs);
    // Created inactive in effect: far below any idle time it could see
    // before it is armed for real.
    arm(resumedAlarm, true, XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON, -1);
    xcb_flush(connection);
}

X11Idle::~X11Idle()
{
    // The alarms go with the connection.
    xcb_disconnect(connection);
}

void X11Idle::arm(uint32_t alarm, bool create, uint32_t testType, qint64 value)
{
    const uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE
        | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
    const xcb_sync_int64_t at = syncValue(value);
    // A comparison with a zero delta fires once and turns inactive, until
    // armed again.
    const uint32_t values[] = {counter, XCB_SYNC_VALUETYPE_ABSOLUTE, uint32_t(at.hi), at.lo, testType, 0, 0, 1};
    if (create)
        xcb_sync_create_alarm(connection, alarm, mask, values);
    else
        xcb_sync_change_alarm(connection, alarm, mask, values);
}

void X11Idle::armIdle()
{
    arm(idleAlarm, false, XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, delayMs);
    xcb_flush(connection);
}

void X11Idle::armResumed()
{
    // Any idle time below the delay means input since the idle alarm; input
    // that came before this is armed fires it at once.
    arm(resumedAlarm, false, XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON, std::max<qint64>(delayMs - 1, 0));
    xcb_flush(connection);
}

void X11Idle::onIdleTime()
{
    const qint64 in = suspendedIn();
    if (in < 0)
        reportIdle();
    else if (in > 0)
        askAgain.start(int(in));
    // 0: suspended; its end resets the idle time, and the resumed alarm
    // arms the next idle.
}

qint64 X11Idle::suspendedIn() const
{
    if (!saverInfo)
        return -1;
    // Both asked at once: one round trip.
    const xcb_get_screen_saver_cookie_t timeoutAsked = xcb_get_screen_saver(connection);
    const xcb_screensaver_query_info_cookie_t infoAsked = xcb_screensaver_query_info(connection, root);
    xcb_get_screen_saver_reply_t *timeout = xcb_get_screen_saver_reply(connection, timeoutAsked, nullptr);
    xcb_screensaver_query_info_reply_t *info = xcb_screensaver_query_info_reply(connection, infoAsked, nullptr);
    qint64 in = -1;
    if (timeout && info && timeout->timeout > 0 && info->state == XCB_SCREENSAVER_STATE_OFF
        && info->ms_until_server == 0) {
        // Off past its timeout: suspended, or its timer not yet run.
        const qint64 due = qint64(timeout->timeout) * 1000 + saverLateMs;
        in = std::max<qint64>(0, due - qint64(info->ms_since_user_input));
    }
    std::free(timeout);
    std::free(info);
    return in;
}

void X11Idle::setDelay(qint64 ms)
{
    if (ms == delayMs)
        return;
    delayMs = ms;
    askAgain.stop();
    // Fires at once when already idle that long: an idle of the new delay.
    armIdle();
}

void X11Idle::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == uint8_t(firstEvent + XCB_SYNC_ALARM_NOTIFY)) {
            const auto *notify = reinterpret_cast<xcb_sync_alarm_notify_event_t *>(event);
            // Only an alarm that fired turned inactive; the notices of arming
            // (an active state) say nothing of the user.
            if (notify->state == XCB_SYNC_ALARMSTATE_INACTIVE) {
                if (notify->alarm == idleAlarm) {
                    armResumed();
                    onIdleTime();
                } else if (notify->alarm == resumedAlarm) {
                    askAgain.stop();
                    armIdle();
                    reportResumed();
                }
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection)) {
        notifier->setEnabled(false);
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(wentAway()));
        QCoreApplication::exit(1);
    }
}
