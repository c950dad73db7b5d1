#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>

// The velloran-idle that holds org.velloran.Idle on a test's private bus,
// found without a connection of the test's own: the companion that
// --enable starts is detached, and no child of the test's.

// Its process id, or 0 when nobody holds the name.
inline qint64 companionOnBus(const QString &busAddress)
{
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--bus=") + busAddress, QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
               QStringLiteral("string:org.velloran.Idle")});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0)
        return 0;
    // "   uint32 1234" on the line after the reply's head.
    const QList<QByteArray> words = ask.readAllStandardOutput().simplified().split(' ');
    const int at = words.indexOf("uint32");
    return at >= 0 && at + 1 < words.size() ? words.at(at + 1).toLongLong() : 0;
}

// Ends the companion holding the name unless it is the test's own child
// (ours), which the test ends itself: one that --enable started goes
// however the test ends.
inline void endDetachedCompanion(const QString &busAddress, qint64 ours)
{
    const qint64 pid = companionOnBus(busAddress);
    if (pid > 0 && pid != ours)
        ::kill(pid_t(pid), SIGTERM);
}

// Whether a companion holds the name and serves its object there: it takes
// the name first, and has found how to tell idleness only once the object
// is there. (The call goes to the name, so nobody holding it answers no.)
inline bool companionServes(const QString &busAddress)
{
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--bus=") + busAddress, QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.velloran.Idle"), QStringLiteral("/org/velloran/Idle"),
               QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")});
    return ask.waitForFinished(5000) && ask.exitCode() == 0
        && ask.readAllStandardOutput().contains("<interface name=\"org.velloran.Idle\">");
}

// The arguments a process was started with, its program first.
inline QList<QByteArray> argumentsOf(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = cmdline.readAll();
    if (all.endsWith('\0'))
        all.chop(1);
    return all.split('\0');
}
