#include "settings/wholefilestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#else
#include <QSaveFile>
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

#ifdef Q_OS_UNIX
// The new file beside the old one, renamed over it, and the folder then
// synced: until the rename is on the disk, a power cut may bring the old
// file back. Made here rather than with QSaveFile, which syncs no folder,
// and which names its file where the file system makes no unnamed one
// (O_TMPFILE: vfat, NFS, most FUSE file systems) in a way no later store
// could tell from a file of the user's. Here such a file is hidden and
// named after the file it replaces (".Velloran.ini.store-XXXXXX"), and a
// store killed midway leaves it for the next store of that file to remove.
// Each store holds the folder locked shared while its file is there, and
// strays are removed only under an exclusive lock: never one of a store
// under way.
class FileBeside
{
public:
    explicit FileBeside(const QString &path)
        : given(path)
    {
    }
    ~FileBeside()
    {
        out.close();
        if (!temp.isEmpty())
            [[maybe_unused]] const int removed = ::unlinkat(folder, temp.constData(), 0);
        if (fd >= 0)
            ::close(fd);
        // And its lock with it.
        if (folder >= 0)
            ::close(folder);
    }
    FileBeside(const FileBeside &) = delete;
    FileBeside &operator=(const FileBeside &) = delete;

    bool open()
    {
        // Through links, as QSaveFile goes: the file replaced is their target.
        QFileInfo info(given);
        for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
            info.setFile(info.symLinkTarget());
        if (info.exists() && !info.isWritable())
            return fail(QStringLiteral("Existing file %1 is not writable").arg(given));
        if (info.isDir())
            return fail(EISDIR);
        const QByteArray native = QFile::encodeName(info.absoluteFilePath());
        const int slash = int(native.lastIndexOf('/'));
        fileName = native.mid(slash + 1);
        prefix = '.' + fileName + ".store-";
        folderPath = slash == 0 ? QByteArray("/") : native.left(slash);
        folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return fail(errno);
        // No store waits for another to remove strays. Where the file system
        // takes no lock (NFS, on a folder opened for reading), none are
        // removed and the store goes on without.
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            removeStrays();
        [[maybe_unused]] const int locked = ::flock(folder, LOCK_SH);

        struct stat old;
        const bool exists = ::stat(native.constData(), &old) == 0;
        // As QSaveFile: a replacement is the user's alone until it has the
        // old file's mode; a new file is as the umask makes it.
        const mode_t mode = exists ? 0600 : 0666;
        // An unnamed file is named through /proc once written.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR)
                return fail(errno);
        }
        if (fd < 0 && !makeName([&](const QByteArray &name) {
                fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                return fd >= 0;
            }))
            return fail(errno);
        if (exists && ::fchmod(fd, old.st_mode & 0777) != 0)
            return fail(errno);
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return fail(out.errorString());
        return true;
    }

    QFileDevice &file() { return out; }

    bool commit()
    {
        // A link makes no file in another's place, a rename does: an
        // unnamed file gets a name of its own first.
        if (temp.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            if (!makeName([&](const QByteArray &name) {
                    return ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
                }))
                return fail(errno);
        }
        if (::renameat(folder, temp.constData(), folder, fileName.constData()) != 0)
            return fail(errno);
        temp.clear();
        // EINVAL: a file system that cannot sync a folder, where the rename
        // is as safe as it can be.
        if (::fsync(folder) != 0 && errno != EINVAL)
            return fail(QStringLiteral("it is in place, but its folder could not be synced to the disk (%1): a power "
                                       "cut may yet bring the old file back")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return true;
    }

    QString error() const { return why; }

private:
    // Gives the new file a name of its own with make(name), which fails
    // with errno; false with errno when that could not be.
    template <typename Make>
    bool makeName(Make make)
    {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int tried = 0; tried < 100; ++tried) {
            QByteArray name = prefix;
            for (int i = 0; i < strayLetters; ++i)
                name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
            if (make(name)) {
                temp = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // The files a store of this file killed midway left behind.
    void removeStrays()
    {
        const QStringList names = QDir(QFile::decodeName(folderPath))
                                      .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : names) {
            const QByteArray name = QFile::encodeName(entry);
            if (name.size() == prefix.size() + strayLetters && name.startsWith(prefix))
                [[maybe_unused]] const int removed = ::unlinkat(folder, name.constData(), 0);
        }
    }

    bool fail(int error) { return fail(QString::fromLocal8Bit(std::strerror(error))); }
    bool fail(const QString &reason)
    {
        why = reason;
        return false;
    }

    static constexpr int strayLetters = 6;
    QString given;
    // In the folder of the file replaced.
    QByteArray fileName;
    QByteArray prefix;
    QByteArray folderPath;
    int folder = -1;
    int fd = -1;
    // The new file's name, once it has one.
    QByteArray temp;
    QFile out;
    QString why;
};
#else
// Qt's save file, which renames with MoveFileEx: NTFS journals the rename,
// and Windows has no folder to sync that Qt's file engine would open.
class FileBeside
{
public:
    explicit FileBeside(const QString &path)
        : out(path)
    {
        // Qt's own fallback truncates the old file before writing it: the
        // in-place write keeps what it can instead.
        out.setDirectWriteFallback(false);
    }

    bool open() { return out.open(QIODevice::WriteOnly); }
    QFileDevice &file() { return out; }
    // The temporary file is removed when the rename fails, and when it is
    // never made.
    bool commit() { return out.commit(); }
    QString error() const { return out.errorString(); }

private:
    QSaveFile out;
};
#endif
} // namespace

WholeFileStore::WholeFileStore(const QString &path)
    : path(path)
{
}

bool WholeFileStore::write(const QByteArray &contents)
{
    reason.clear();
    FileBeside beside(path);
    if (!beside.open()) {
        const QFileInfo existing(path);
        if (existing.isFile() && existing.isWritable())
            return writeInPlace(contents);
        // Nothing was written yet: what refused it (a file not writable, a
        // folder that takes no new file) is why, however full the disk.
        return refused(beside.error());
    }
    // Left unfinished, the new file goes with beside.
    QFileDevice &out = beside.file();
    if (out.write(contents) != contents.size() || !out.flush()) {
        const int error = errno;
        return stoppedShort(error, out.errorString());
    }
    if (!syncToDisk(out)) {
        const int error = errno;
        return stoppedShort(error, QString::fromLocal8Bit(std::strerror(error)));
    }
    // The size the file system holds for it, not what was handed over.
    const qint64 size = out.size();
    if (size != contents.size())
        return fail(QStringLiteral("only %1 of its %2 bytes were written").arg(size).arg(contents.size()));
    const QString owner = keepOwner(out, path);
    if (!owner.isEmpty())
        return fail(owner);
    if (!beside.commit())
        return refused(beside.error());
    return true;
}

bool WholeFileStore::writeInPlace(const QByteArray &contents)
{
    QFile file(path);
    // Unbuffered: what a failed write left unwritten must not be written
    // again by the next seek, over the old contents being put back.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return refused(file.errorString());
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refused(file.errorString());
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

bool WholeFileStore::refused(const QString &said)
{
    return fail(said.isEmpty() ? QStringLiteral("the file could not be opened") : said);
}

bool WholeFileStore::fail(const QString &why)
{
    reason = why;
    return false;
}
