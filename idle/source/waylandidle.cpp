#include "idle/source/waylandidle.h"

#include "wayland-ext-idle-notify-v1-client.h"
#include "wayland-kde-idle-client.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The C callbacks the client library calls, with the source as their data.
struct WaylandIdleEvents
{
    static void global(void *data, wl_registry *registry, uint32_t id, const char *interface, uint32_t)
    {
        auto *self = static_cast<WaylandIdle *>(data);
        // Version 1 of each is all it uses.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat)
            self->seat = static_cast<wl_seat *>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
        else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->notifier)
            self->notifier = static_cast<ext_idle_notifier_v1 *>(
                wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
        else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->kdeIdle)
            self->kdeIdle = static_cast<org_kde_kwin_idle *>(
                wl_registry_bind(registry, id, &org_kde_kwin_idle_interface, 1));
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    static void idled(void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdle *>(data)->reportIdle(); }
    static void resumed(void *data, ext_idle_notification_v1 *)
    {
        static_cast<WaylandIdle *>(data)->reportResumed();
    }
    static void kdeIdle(void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdle *>(data)->reportIdle(); }
    static void kdeResumed(void *data, org_kde_kwin_idle_timeout *)
    {
        static_cast<WaylandIdle *>(data)->reportResumed();
    }

    static const wl_registry_listener registry;
    static const ext_idle_notification_v1_listener notification;
    static const org_kde_kwin_idle_timeout_listener kdeTimeout;
};

const wl_registry_listener WaylandIdleEvents::registry = {WaylandIdleEvents::global, WaylandIdleEvents::globalRemove};
const ext_idle_notification_v1_listener WaylandIdleEvents::notification = {WaylandIdleEvents::idled,
                                                                           WaylandIdleEvents::resumed};
const org_kde_kwin_idle_timeout_listener WaylandIdleEvents::kdeTimeout = {WaylandIdleEvents::kdeIdle,
                                                                          WaylandIdleEvents::kdeResumed};

WaylandIdle::WaylandIdle(wl_display *display, qint64 delayMs, QObject *parent)
    : IdleSource(parent)
    , display(display)
    , delayMs(delayMs)
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &WaylandIdle::reconnect);
}

WaylandIdle::~WaylandIdle()
{
    release();
}

void WaylandIdle::release()
{
    delete readable;
    readable = nullptr;
    unwatch();
    if (notifier)
        ext_idle_notifier_v1_destroy(notifier);
    // org_kde_kwin_idle has no destructor request: only our proxy goes.
    if (kdeIdle)
        org_kde_kwin_idle_destroy(kdeIdle);
    if (seat)
        wl_seat_destroy(seat);
    if (registry)
        wl_registry_destroy(registry);
    notifier = nullptr;
    kdeIdle = nullptr;
    seat = nullptr;
    registry = nullptr;
    if (display) {
        if (!gone)
            wl_display_flush(display);
        wl_display_disconnect(display);
    }
    display = nullptr;
}

WaylandIdle *WaylandIdle::connectTo(qint64 delayMs, QString *why, QObject *parent)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        *why = QStringLiteral("no Wayland compositor at WAYLAND_DISPLAY=%1 (%2)")
                   .arg(qEnvironmentVariable("WAYLAND_DISPLAY"), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    auto *source = new WaylandIdle(display, delayMs, parent);
    if (!source->bindGlobals(why)) {
        delete source;
        return nullptr;
    }
    return source;
}

bool WaylandIdle::bindGlobals(QString *why)
{
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &WaylandIdleEvents::registry, this);
    if (wl_display_roundtrip(display) < 0) {
        gone = true;
        *why = QStringLiteral("the Wayland compositor closed its connection at once");
        return false;
    }
    if (!seat || (!notifier && !kdeIdle)) {
        *why = QStringLiteral("the Wayland compositor tells no client about idleness (neither "
                              "ext_idle_notifier_v1 nor org_kde_kwin_idle%1)")
                   .arg(seat ? QString() : QStringLiteral(", and no seat"));
        return false;
    }
    // KDE's older protocol only where the newer one is missing.
    if (notifier && kdeIdle) {
        org_kde_kwin_idle_destroy(kdeIdle);
        kdeIdle = nullptr;
    }
    watch();
    // Everything from here on comes through the socket as it arrives.
    readable = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this, &WaylandIdle::onReadable);
    flush();
    if (gone)
        *why = QStringLiteral("the Wayland compositor closed its connection at once");
    return !gone;
}

void WaylandIdle::watch()
{
    // The protocols count in milliseconds, in 32 bits: 49 days at most.
    const uint32_t timeout = uint32_t(std::clamp<qint64>(delayMs, 0, UINT32_MAX));
    if (notifier) {
        notification = ext_idle_notifier_v1_get_idle_notification(notifier, timeout, seat);
        ext_idle_notification_v1_add_listener(notification, &WaylandIdleEvents::notification, this);
    } else {
        kdeTimeout = org_kde_kwin_idle_get_idle_timeout(kdeIdle, seat, timeout);
        org_kde_kwin_idle_timeout_add_listener(kdeTimeout, &WaylandIdleEvents::kdeTimeout, this);
    }
}

void WaylandIdle::unwatch()
{
    if (notification)
        ext_idle_notification_v1_destroy(notification);
    if (kdeTimeout)
        org_kde_kwin_idle_timeout_release(kdeTimeout);
    notification = nullptr;
    kdeTimeout = nullptr;
}

void WaylandIdle::setDelay(qint64 ms)
{
    if (ms == delayMs || gone)
        return;
    delayMs = ms;
    // A notification keeps its timeout: a new one replaces it.
    unwatch();
    watch();
    flush();
}

void WaylandIdle::onReadable()
{
    if (gone)
        return;
    // Events already queued (read along with a roundtrip's) go first; then
    // what the socket holds.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0)
            return lost("its events could not be read");
    }
    if (wl_display_read_events(display) < 0)
        return lost(errno == EPIPE || errno == ECONNRESET ? "it closed the connection" : std::strerror(errno));
    if (wl_display_dispatch_pending(display) < 0)
        return lost("it reported a protocol error");
    flush();
}

void WaylandIdle::flush()
{
    // A few small requests: the socket's buffer always takes them.
    if (wl_display_flush(display) < 0 && errno != EAGAIN)
        lost(std::strerror(errno));
}

void WaylandIdle::lost(const char *what)
{
    if (gone)
        return;
    gone = true;
    readable->setEnabled(false);
    // KWin's wrapper, for one, starts a crashed KWin again on the same
    // socket and the session goes on; a compositor that ended for good
    // (sway's exit, a logout) takes the session along.
    std::fprintf(stderr, "velloran-idle: the Wayland compositor went away (%s); waiting %d s for it to come "
                         "back.\n", what, int(comeBackMs / 1000));
    sinceLost.start();
    retry.start(250);
}

void WaylandIdle::reconnect()
{
    if (!gone)
        return;
    if (wl_display *again = wl_display_connect(nullptr)) {
        release();
        display = again;
        gone = false;
        QString why;
        if (bindGlobals(&why)) {
            retry.stop();
            // The saver, a client of the old compositor, went with it: the
            // new one counts idleness from now.
            reportResumed();
            std::fprintf(stderr, "velloran-idle: the Wayland compositor is back.\n");
            return;
        }
        // Up but not yet serving, or another compositor without the
        // protocols: tried again until the time is up.
        gone = true;
    }
    if (sinceLost.elapsed() >= comeBackMs) {
        retry.stop();
        std::fprintf(stderr, "velloran-idle: the Wayland compositor did not come back; the session is over, so "
                             "this companion ends.\n");
        QCoreApplication::exit(1);
        return;
    }
    // Soon at first, then once a second.
    retry.start(std::min(1000, retry.interval() * 2));
}
