#pragma once

#include <QtGlobal>

class IdleSource;
class QDBusConnection;
class QObject;
class QString;

// Which source of idleness serves this session: the first of these that
// answers when the companion starts.
// - GNOME's or Cinnamon's idle monitor on the session bus (idlemonitor.h);
// - the Wayland compositor's idle protocols (waylandidle.h);
// - the X server's idle time, through its SYNC extension (x11idle.h);
// - without one, the companion says so and exits.
// Kept apart from IdleSource, which the sources implement, so that the
// interface knows none of them.
class SourceChoice
{
public:
    SourceChoice() = delete;

    // The source for this session, or null with a line in why (without the
    // program's name) saying what was looked for, or that the X server went
    // away while it was asked.
    static IdleSource *forSession(const QDBusConnection &bus, qint64 delayMs, QString *why, QObject *parent = nullptr);

    // Whether the session's display answers: the compositor on
    // WAYLAND_DISPLAY or the X server on DISPLAY, whichever is set; if
    // neither does, why names what is gone. False with both unset.
    static bool displayAnswers(QString *why);

    // Whether forSession() would find a source here now; if not, why says
    // so as forSession() does.
    static bool answersInSession(const QDBusConnection &bus, QString *why);
};
