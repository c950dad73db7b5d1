/*
 * Puts a shell script in a program's place so that its exit status can be read from a file. The
 * constructor fills a temporary folder with the recorder, an optional preload library and the
 * script; valid turns true only when all of that worked. A host then runs script(), directly or
 * through a link that divert() has changed, and waitForStatus() polls for the status file. The
 * destructor restores the link before the folder goes.
 */
#include "recordedexit.h"

#include "unprivileged.h"
#include "wait.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {
// Quoted for sh.
QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toLocal8Bit();
    // A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped
    // one and reopens them: it's becomes 'it'\''s'.
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

bool copyExecutable(const QString &from, const QString &to)
{
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                         | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                         | QFileDevice::ExeOther);
}
} // namespace

RecordedExit::RecordedExit(const QString &program)
    : name(QFileInfo(program).fileName())
{
    if (!dir.isValid())
        return;
    // Reachable by the unprivileged user the hosts run as, who writes the
    // status here.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther
                                          | QFileDevice::ExeGroup | QFileDevice::ReadGroup);
    const QString recorder = dir.filePath(QStringLiteral("exitrecorder"));
    if (!copyExecutable(QStringLiteral(EXIT_RECORDER), recorder) || !Unprivileged::own(dir.path()))
        return;
    QByteArray preload;
    if (qEnvironmentVariableIsSet("VELLORAN_TEST_CRASH_ON_TERM")) {
        const QString library = dir.filePath(QStringLiteral("crashonterm.so"));
        if (!copyExecutable(QStringLiteral(CRASH_ON_TERM), library))
            return;
        preload = "EXITRECORDER_PRELOAD=" + quoted(library) + ' ';
        qWarning("VELLORAN_TEST_CRASH_ON_TERM: %s crashes on SIGTERM", qPrintable(program));
    }
    QFile file(script());
    if (!file.open(QIODevice::WriteOnly))
        return;
    // exec lets the recorder take over the shell's process id, so signals the host sends to the
    // process it started reach the recorder.
    file.write("#!/bin/sh\n" + preload + "exec " + quoted(recorder) + ' '
               + quoted(dir.filePath(QStringLiteral("status"))) + ' ' + quoted(program) + " \"$0\" \"$@\"\n");
    file.close();
    // Closing flushes the buffered text, so a failed write shows up in error() by now.
    valid = file.error() == QFileDevice::NoError && QFile::setPermissions(script(), QFile::permissions(recorder));
}

RecordedExit::~RecordedExit()
{
    if (!diverted.isEmpty()) {
        // symlink() does not replace an existing file, so the diverted link has to go first.
        QFile::remove(diverted);
        [[maybe_unused]] const int linked = ::symlink(divertedTarget.constData(), QFile::encodeName(diverted).constData());
    }
}

QString RecordedExit::script() const
{
    return dir.filePath(name);
}

bool RecordedExit::divert(const QString &link)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    // readlink fails on anything but a symbolic link, so a real file is left alone. One object
    // diverts one link at most.
    if (length <= 0 || !diverted.isEmpty())
        return false;
    divertedTarget = QByteArray(target, int(length));
    // Noted before the link is touched, so the destructor puts it back even if making the new one
    // fails. The target is kept as raw bytes, so a relative one returns unchanged.
    diverted = link;
    return QFile::remove(link) && QFile::link(script(), link);
}

QByteArray RecordedExit::waitForStatus(int timeoutMs) const
{
    QByteArray status;
    waitUntil(
        [&] {
            QFile file(dir.filePath(QStringLiteral("status")));
            status = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
            // A status file that exists but is still empty counts as not ended yet.
            return !status.isEmpty();
        },
        timeoutMs);
    return status;
}
