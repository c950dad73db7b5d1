#include "idle/source/idlesource.h"

IdleSource::IdleSource(QObject *parent)
    : QObject(parent)
{
}

void IdleSource::reportIdle()
{
    // Each idle of the delay counts, even without input between (a watch
    // added again, a delay changed).
    idleNow = true;
    emit idle();
}

void IdleSource::reportResumed()
{
    if (!idleNow)
        return;
    idleNow = false;
    emit resumed();
}
