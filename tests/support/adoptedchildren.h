#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include "wait.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Screen-saver hosts start helpers that outlive them (xsecurelock's process
// group placeholders, a session bus whose runner was killed). A test that
// made itself their subreaper inherits them once their parents end, and ends
// them itself rather than leave them running.

inline bool becomeSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// The processes whose parent is this process now.
inline QList<pid_t> children()
{
    QList<pid_t> found;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            found.append(pid);
    }
    return found;
}

// Kills and collects every child left; call once the test's own processes
// (its X server among them) are gone.
inline void endAdoptedChildren()
{
    for (pid_t pid : children()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// How an adopted process ended: waits until it is gone and, when it came to
// this process rather than to its own parent, reads its status. Returns
// false only when it is still there after timeoutMs; *collected says whether
// *status holds its status.
inline bool waitForAdoptedExit(qint64 pid, bool *collected, int *status, int timeoutMs = 10000)
{
    *collected = false;
    // A zombie stays in /proc until one of us has collected it.
    return waitUntil(
        [&] {
            *collected = *collected || ::waitpid(pid_t(pid), status, WNOHANG) == pid_t(pid);
            return *collected || !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
        },
        timeoutMs);
}

// Whether an adopted process ended with status 0, as far as this process can
// tell: when its own parent collected it, only that it is gone. The host that
// collected it reports any but a clean exit itself.
inline bool adoptedExitedCleanly(qint64 pid, int timeoutMs = 10000)
{
    bool collected = false;
    int status = 0;
    if (!waitForAdoptedExit(pid, &collected, &status, timeoutMs))
        return false;
    return !collected || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
