#pragma once

#include <QObject>

// Where the companion learns that the user has been idle for the delay: one
// source serves a session, chosen by SourceChoice (sourcechoice.h).
// A source reports idle() each time the user has been idle for the delay,
// and resumed() at the first input after that. Inhibitors that the desktop
// itself honours (its own idle monitor's, a Wayland compositor's) hold
// idle() back inside the source.
class IdleSource : public QObject
{
    Q_OBJECT

public:
    explicit IdleSource(QObject *parent = nullptr);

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
