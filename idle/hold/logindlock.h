#pragma once

#include <QObject>

// logind's Lock signal for the user's own session (`loginctl lock-session`,
// which xss-lock and KDE answer with their locker), on the system bus. The
// session is XDG_SESSION_ID's, or the one this process belongs to. Without
// a system bus or logind, nothing is followed.
class LogindLock : public QObject
{
    Q_OBJECT

public:
    explicit LogindLock(QObject *parent = nullptr);

signals:
    void locked();

private slots:
    void onLock();
};
