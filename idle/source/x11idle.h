#pragma once

#include "idle/source/idlesource.h"

#include <QString>
#include <QTimer>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

// The X server's own idle time: the SYNC extension's IDLETIME system
// counter, the milliseconds since the last input (or XResetScreenSaver, a
// player's heartbeat). Two alarms on it wake us, never a timer: one when it
// reaches the delay, and, once idle, one when it drops below the delay
// again, at the next input. Both are comparisons, so an alarm armed late
// fires at once rather than missing its moment. The server going away ends
// the companion, as it ends the session.
//
// A program that suspends the server's screen saver (XScreenSaverSuspend,
// as SDL does for games) holds idle() back where the server shows it: only
// past the server's own screen-saver timeout, when its saver stays off
// though the user is idle that long. MIT-SCREEN-SAVER tells no other
// client of the suspension itself, so before that timeout (where the
// default delay lies) it cannot be seen; SDL also resets the idle time
// every 30 seconds, which holds the saver back by itself. The suspension's
// end resets the idle time: a whole delay comes after it.
class X11Idle : public IdleSource
{
    Q_OBJECT

public:
    ~X11Idle() override;

    // The source on the display in DISPLAY, or null with the reason in why
    // when there is no display, it is a Wayland session's Xwayland, or it
    // lacks SYNC or its IDLETIME counter. gone tells that the server went
    // away while it was asked: then why is the whole line to end with.
    static X11Idle *forDisplay(qint64 delayMs, QString *why, bool *gone, QObject *parent = nullptr);

    void setDelay(qint64 delayMs) override;

private:
    X11Idle(xcb_connection_t *connection, uint32_t root, uint32_t counter, uint8_t firstEvent, bool saverInfo,
            qint64 delayMs, QObject *parent);

    void readEvents();
    void armIdle();
    void armResumed();
    void arm(uint32_t alarm, bool create, uint32_t testType, qint64 value);
    void onIdleTime();
    qint64 suspendedIn() const;

    xcb_connection_t *connection;
    QSocketNotifier *notifier;
    uint32_t root;
    uint32_t counter;
    uint8_t firstEvent;
    // The server answers MIT-SCREEN-SAVER's QueryInfo.
    bool saverInfo;
    // Idle for the delay, with the server's saver not yet due to show
    // whether it is suspended: asked again then.
    QTimer askAgain;
    qint64 delayMs;
    uint32_t idleAlarm = 0;
    uint32_t resumedAlarm = 0;
};
