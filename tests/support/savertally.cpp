/*
 * Takes a fresh look at /proc for each count, and both waits poll through count(), so waiting also
 * keeps the maximum up to date.
 */
#include "savertally.h"

#include "runningsavers.h"
#include "wait.h"

#include <algorithm>
#include <csignal>

SaverTally::SaverTally(const QString &program)
    : program(program)
{
}

int SaverTally::count()
{
    const QList<SaverProcess> found = runningSavers(program);
    QList<qint64> pids;
    for (const SaverProcess &process : found)
        pids << process.pid;
    // With pids 100 and 101 found, 101 being a child of 100, only 100 counts.
    const int running = int(std::count_if(found.begin(), found.end(), [&](const SaverProcess &process) {
        const qint64 parent = parentOf(process.pid);
        return parent != 0 && !pids.contains(parent);
    }));
    mostSeen = std::max(mostSeen, running);
    return running;
}

bool SaverTally::waitFor(int count, int timeoutMs)
{
    return waitUntil([&] { return this->count() == count; }, timeoutMs);
}

bool SaverTally::noneFor(int timeoutMs, const std::function<void()> &during)
{
    return !waitUntil(
        [&] {
            // Called before the count, so a saver it starts can show in the same round.
            if (during)
                during();
            return count() > 0;
        },
        timeoutMs);
}

void SaverTally::killAll()
{
    for (const SaverProcess &process : runningSavers(program))
        ::kill(pid_t(process.pid), SIGKILL);
}
