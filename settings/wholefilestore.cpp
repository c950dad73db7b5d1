#include "settings/wholefilestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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

// Gives the new file, not yet in place, the owner and group of the file it
// replaces: it was made by whoever stores, and root storing a user's file
// (sudo, or a dialog run as root) would otherwise hand it to root, and the
// user could not store it again. The mode bits are the save file's own
// work. An empty reason when they are kept, or need not be.
QString keepOwner(QFileDevice &file, const QString &path)
{
#ifdef Q_OS_UNIX
    // Through a link, as the save file goes: the file replaced is its target.
    struct stat old;
    struct stat made;
    if (::stat(QFile::encodeName(path).constData(), &old) != 0 || ::fstat(file.handle(), &made) != 0)
        return QString();
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid)
        return QString();
    if (::fchown(file.handle(), old.st_uid, old.st_gid) == 0)
        return QString();
    const int error = errno;
    // Anyone but root may only give a file to one of their own groups: the
    // file is then the writer's, as the writer could write it, and keeps
    // its group where the writer is in it. Root that cannot stores nothing
    // rather than take the user's file.
    if (error == EPERM && ::geteuid() != 0) {
        // Where the old group is not one of the writer's, the writer's own
        // group it is.
        if (made.st_gid != old.st_gid)
            [[maybe_unused]] const int regrouped = ::fchown(file.handle(), uid_t(-1), old.st_gid);
        return QString();
    }
    return QStringLiteral("its owner could not be kept: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
#else
    Q_UNUSED(file);
    Q_UNUSED(path);
    return QString();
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
        const QFileInfo existing(path);
        if (existing.isFile() && existing.isWritable())
            return writeInPlace(contents);
        // Nothing was written yet: what refused it (a file not writable, a
        // folder that takes no new file) is why, however full the disk.
        return refused(out);
    }
    if (out.write(contents) != contents.size() || !out.flush()) {
        const int error = errno;
        out.cancelWriting();
        return stoppedShort(error, out.errorString());
    }
    if (!syncToDisk(out)) {
        const int error = errno;
        out.cancelWriting();
        return stoppedShort(error, QString::fromLocal8Bit(std::strerror(error)));
    }
    // The size the file system holds for it, not what was handed over.
    const qint64 size = out.size();
    if (size != contents.size()) {
        out.cancelWriting();
        return fail(QStringLiteral("only %1 of its %2 bytes were written").arg(size).arg(contents.size()));
    }
    const QString owner = keepOwner(out, path);
    if (!owner.isEmpty()) {
        out.cancelWriting();
        return fail(owner);
    }
    // The rename; the temporary file is removed when it fails.
    if (!out.commit())
        return refused(out);
    return true;
}

bool WholeFileStore::writeInPlace(const QByteArray &contents)
{
    QFile file(path);
    // Unbuffered: what a failed write left unwritten must not be written
    // again by the next seek, over the old contents being put back.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return refused(file);
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refused(file);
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
        || !file.resize(contents.size())) {
        const int error = errno;
        return stoppedShort(error, file.errorString());
    }
    if (!syncToDisk(file)) {
        const int error = errno;
        return stoppedShort(error, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!file.seek(0) || file.readAll() != contents)
        return fail(QStringLiteral("what was read back differs from what was written"));
    return true;
}

bool WholeFileStore::stoppedShort(int error, const QString &said)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return fail(QStringLiteral("the disk quota is used up"));
#endif
    // errno is the C library's on every platform, but Qt's Windows file
    // engine goes around it: there a write that failed on a disk with no
    // free space tells the reason.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (error == ENOSPC || (storage.isValid() && storage.bytesAvailable() == 0))
        return fail(QStringLiteral("no space left on the disk"));
    return fail(said.isEmpty() ? QStringLiteral("writing it failed") : said);
}

bool WholeFileStore::refused(const QFileDevice &file)
{
    const QString said = file.errorString();
    return fail(said.isEmpty() ? QStringLiteral("the file could not be opened") : said);
}

bool WholeFileStore::fail(const QString &why)
{
    reason = why;
    return false;
}
