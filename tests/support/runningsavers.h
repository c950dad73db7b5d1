#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// Velloran as a screen-saver host started it: the tests find its processes
// in /proc, by program, since the host, not the test, runs them.

// A process of Velloran's, as seen in /proc.
struct SaverProcess
{
    qint64 pid = 0;
    QByteArray screensaverWindow;
};

// Running copies of program (zombies excluded), with their XSCREENSAVER_WINDOW.
// program is the real file: a process started through a link shows its target.
inline QList<SaverProcess> runningSavers(const QString &program)
{
    QList<SaverProcess> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "))
            continue;
        SaverProcess process{pid, QByteArray()};
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly)) {
            for (const QByteArray &variable : environ.readAll().split('\0'))
                if (variable.startsWith("XSCREENSAVER_WINDOW="))
                    process.screensaverWindow = variable.mid(int(qstrlen("XSCREENSAVER_WINDOW=")));
        }
        found.append(process);
    }
    return found;
}

// The parent process of pid, or 0.
inline qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the ")" that ends the name: state, then the parent.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}
