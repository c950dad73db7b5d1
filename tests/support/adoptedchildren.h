#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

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
