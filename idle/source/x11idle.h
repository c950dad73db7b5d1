#pragma once

#include "idle/source/idlesource.h"

#include <QString>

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
    X11Idle(xcb_connection_t *connection, uint32_t counter, uint8_t firstEvent, qint64 delayMs, QObject *parent);

    void readEvents();
    void armIdle();
    void armResumed();
    void arm(uint32_t alarm, bool create, uint32_t testType, qint64 value);

    xcb_connection_t *connection;
    QSocketNotifier *notifier;
    uint32_t counter;
    uint8_t firstEvent;
    qint64 delayMs;
    uint32_t idleAlarm = 0;
    uint32_t resumedAlarm = 0;
};
