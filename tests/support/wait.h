#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Waits, processing events, until predicate() holds or timeoutMs passes.
// End-to-end tests wait for conditions, never for fixed times.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (predicate())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}
