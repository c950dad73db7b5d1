#pragma once

#include "wait.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

// Whether a process has a handler of its own for signal, from the SigCgt
// mask in /proc. Until it has, the signal's default action would kill it,
// so a test sends a signal only once this holds.
inline bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^SigCgt:\\s*([0-9a-f]+)$"), QRegularExpression::MultilineOption)
              .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() && (match.captured(1).toULongLong(nullptr, 16) >> (signal - 1)) & 1;
}

inline bool waitUntilCatches(const QProcess &process, int signal, int timeoutMs = 20000)
{
    return waitUntil([&] { return process.state() == QProcess::Running && catchesSignal(process.processId(), signal); },
                     timeoutMs);
}
