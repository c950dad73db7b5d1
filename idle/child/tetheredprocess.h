#pragma once

#include <QProcess>

// A child process that gets SIGTERM when the process that started it ends,
// however it ends: a crash, the OOM killer or SIGKILL included, which leave
// no time to end it ourselves. Otherwise init adopts it and it runs on,
// owned by nobody. Linux only (a parent-death signal).
//
// The signal comes when the thread that started it ends, so start it from
// the main thread.
class TetheredProcess : public QProcess
{
    Q_OBJECT

public:
    explicit TetheredProcess(QObject *parent = nullptr);

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
protected:
    // Qt 5's hook in the child; Qt 6 takes tether() as the child process
    // modifier instead.
    void setupChildProcess() override;
#endif

private:
    // In the child, between fork and exec.
    void tether() const;

    // Ours, read before any fork: the child compares its parent with it.
    qint64 parentPid;
};
