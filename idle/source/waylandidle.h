#pragma once

#include "idle/source/idlesource.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QSocketNotifier;
struct ext_idle_notification_v1;
struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;
struct wl_display;
struct wl_registry;
struct wl_seat;

// The Wayland compositor's own idle notification, over libwayland-client on
// WAYLAND_DISPLAY: ext_idle_notifier_v1 where the compositor offers it (KWin),
// which holds idle back while a client inhibits idleness (a playing video),
// else KDE's older org_kde_kwin_idle (Debian 12's sway), which the
// compositors that offer it also hold back. One notification of the delay on
// the first seat: the compositor sends idled after the delay without input,
// resumed at the next input, and arms itself again.
//
// The compositor's socket is read only when it has something to say. When
// the compositor goes away, it is looked for again on WAYLAND_DISPLAY for
// 15 s (KWin's wrapper starts a crashed KWin again on the same socket, and
// the session goes on); one that does not come back took the session along:
// the companion says so and exits 1.
class WaylandIdle : public IdleSource
{
    Q_OBJECT

public:
    ~WaylandIdle() override;

    // The source for the compositor on WAYLAND_DISPLAY, or null with a line
    // in why when there is none or it offers neither protocol.
    static WaylandIdle *connectTo(qint64 delayMs, QString *why, QObject *parent = nullptr);

    void setDelay(qint64 delayMs) override;

private:
    friend struct WaylandIdleEvents;

    WaylandIdle(wl_display *display, qint64 delayMs, QObject *parent);
    bool bindGlobals(QString *why);
    void watch();
    void unwatch();
    void onReadable();
    void flush();
    void lost(const char *what);
    void reconnect();
    // Every proxy, and the connection.
    void release();

    static constexpr qint64 comeBackMs = 15000;

    wl_display *display;
    qint64 delayMs;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    ext_idle_notifier_v1 *notifier = nullptr;
    org_kde_kwin_idle *kdeIdle = nullptr;
    ext_idle_notification_v1 *notification = nullptr;
    org_kde_kwin_idle_timeout *kdeTimeout = nullptr;
    QSocketNotifier *readable = nullptr;
    bool gone = false;
    QTimer retry;
    QElapsedTimer sinceLost;
};
