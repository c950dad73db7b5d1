#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Where the companion learns that the user has been idle for the delay. One
// source serves a session, the first of these that answers when the
// companion starts (IdleSource::forSession):
// - GNOME's or Cinnamon's idle monitor on the session bus (idlemonitor.cpp);
// - the Wayland compositor's idle protocols (waylandidle.cpp);
// - the X server's idle time, through its SYNC extension (x11idle.cpp);
// - without one, the companion says so and exits.
// A source reports idle() each time the user has been idle for the delay,
// and resumed() at the first input after that. Inhibitors that the desktop
// itself honours (its own idle monitor's, a Wayland compositor's) hold
// idle() back inside the source.
class IdleSource : public QObject
{
    Q_OBJECT

public:
    explicit IdleSource(QObject *parent = nullptr);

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

    // Replaces the delay: the next idle() comes after this one.
    virtual void setDelay(qint64 delayMs) = 0;

    // Whether the user has been idle for the delay and given no input since.
    bool isIdle() const { return idleNow; }

signals:
    void idle();
    void resumed();

protected:
    // What an implementation calls; each signal comes once a change.
    void reportIdle();
    void reportResumed();

private:
    bool idleNow = false;
};
