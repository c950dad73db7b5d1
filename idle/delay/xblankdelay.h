#pragma once

#include <QObject>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

// When the X server blanks by itself: its screen saver's timeout (core
// GetScreenSaver, `xset s`, which Xfce's power manager sets as "Blank
// after") and, where the server has DPMS and it is on, the first of its
// standby, suspend and off timeouts (`xset dpms`). Only on an X11 session:
// a Wayland session's Xwayland blanks nothing.
//
// The server sends no event when these change. They are read again when
// its screen saver turns on or off (MIT-SCREEN-SAVER's notify: it blanked,
// perhaps before a delay chosen for an older timeout) and whenever the
// companion asks (reread(), at each idle cycle): no polling.
class XBlankDelay : public QObject
{
    Q_OBJECT

public:
    // What blanks first.
    enum class By { Nothing, ScreenSaver, Dpms };

    // The server on DISPLAY, or null outside an X11 session or without one.
    static XBlankDelay *forDisplay(QObject *parent = nullptr);
    ~XBlankDelay() override;
    XBlankDelay(const XBlankDelay &) = delete;
    XBlankDelay &operator=(const XBlankDelay &) = delete;

    // In milliseconds, the earliest that is set; 0 when it never blanks.
    qint64 ms() const { return blankMs; }
    By by() const { return blankBy; }

    // Reads the server's timeouts again; changed() if they differ.
    void reread();

signals:
    void changed();

private:
    XBlankDelay(xcb_connection_t *connection, std::uint32_t root, QObject *parent);
    void read();
    void update();
    void onEvents();

    xcb_connection_t *connection;
    QSocketNotifier *notifier = nullptr;
    bool hasDpms = false;
    std::uint8_t saverEvent = 0;
    qint64 blankMs = 0;
    By blankBy = By::Nothing;
};
