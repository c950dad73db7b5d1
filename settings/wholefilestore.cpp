#include "settings/wholefilestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {
// The file's data, flushed already, down to the disk: errors a filesystem
// reports late (on NFS, with delayed allocation) come here.
bool syncToDisk(QFileDevice &file)
{
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}
} // namespace

WholeFileStore::WholeFileStore(const QString &path)
    : path(path)
{
}

bool WholeFileStore::write(const QByteArray &contents)
{
    reason.clear();
    QSaveFile out(path);
    // Qt's own fallback truncates the old file before writing it: the
    // in-place write below keeps what it can instead.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        const int error = errno;
        const QFileInfo existing(path);
        if (existing.isFile() && existing.isWritable())
            return writeInPlace(contents);
        return fail(out, error);
    }
    if (out.write(contents) != contents.size() || !out.flush()) {
        const int error = errno;
        out.cancelWriting();
        return fail(out, error);
    }
    if (!syncToDisk(out)) {
        const int error = errno;
        out.cancelWriting();
        return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
    // The size the file system holds for it, not what was handed over.
    const qint64 size = out.size();
    if (size != contents.size()) {
        out.cancelWriting();
        return fail(QStringLiteral("only %1 of its %2 bytes were written").arg(size).arg(contents.size()));
    }
    // The rename; the temporary file is removed when it fails.
    if (!out.commit())
        return fail(out, errno);
    return true;
}

bool WholeFileStore::writeInPlace(const QByteArray &contents)
{
    QFile file(path);
    // Unbuffered: what a failed write left unwritten must not be written
    // again by the next seek, over the old contents being put back.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(file, errno);
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file, errno);
    if (rewrite(file, contents))
        return true;
    const QString why = reason;
    // Overwriting the old bytes needs no new room on most file systems, so
    // they mostly fit back where the new ones did not.
    if (!rewrite(file, old))
        return fail(why + QStringLiteral("; its old contents could not be put back: ") + reason);
    return fail(why);
}

bool WholeFileStore::rewrite(QFileDevice &file, const QByteArray &contents)
{
    file.unsetError();
    if (!file.seek(0) || file.write(contents) != contents.size() || !file.flush()
        || !file.resize(contents.size()))
        return fail(file, errno);
    if (!syncToDisk(file))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.seek(0) || file.readAll() != contents)
        return fail(QStringLiteral("what was read back differs from what was written"));
    return true;
}

bool WholeFileStore::fail(const QFileDevice &file, int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return fail(QStringLiteral("the disk quota is used up"));
#endif
    // errno is the C library's on every platform, but Qt's Windows file
    // engine goes around it: there a write that failed on a disk with no
    // free space tells the reason.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    const bool refused = file.error() == QFileDevice::OpenError || file.error() == QFileDevice::PermissionsError;
    if (error == ENOSPC || (!refused && storage.isValid() && storage.bytesAvailable() == 0))
        return fail(QStringLiteral("no space left on the disk"));
    const QString said = file.errorString();
    return fail(said.isEmpty() ? QStringLiteral("writing it failed") : said);
}

bool WholeFileStore::fail(const QString &why)
{
    reason = why;
    return false;
}
