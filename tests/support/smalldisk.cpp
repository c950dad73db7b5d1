/*
 * Mounts a tmpfs limited in bytes and inodes, so a test can run a disk out of either. The
 * constructor mounts and the destructor unmounts, both through run() and the system's own tools.
 * The two fillers use up what is left by leaving files behind, which vanish with the mount.
 */
#include "smalldisk.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that could not start ends up below too; errorString() then gives the reason, as
    // there is no output to show.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
        + QString::fromLocal8Bit(process.readAll()).trimmed() + process.errorString();
    return false;
}
} // namespace

SmallDisk::SmallDisk(qint64 size, int files)
{
    if (!mountPoint.isValid()) {
        lastError = mountPoint.errorString();
        return;
    }
    // The root folder takes an inode itself: files = 10 leaves room for 9.
    const QString options = QStringLiteral("size=%1,nr_inodes=%2,mode=0755").arg(size).arg(files);
    mounted = run(QStringLiteral("mount"),
                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                   QStringLiteral("velloran-test"), mountPoint.path()},
                  &lastError);
}

SmallDisk::~SmallDisk()
{
    QString error;
    if (mounted && !run(QStringLiteral("umount"), {mountPoint.path()}, &error))
        qWarning("%s", qPrintable(error));
}

bool SmallDisk::possible()
{
    return ::geteuid() == 0;
}

qint64 SmallDisk::bytesFree() const
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(path()).constData(), &disk) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes: 16 blocks of 4096 are 65536.
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

bool SmallDisk::takeAllBytes()
{
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral("filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        lastError = QStringLiteral("filler: %1").arg(qt_error_string(errno));
        return false;
    }
    // Whole pages first, then byte by byte to the last one.
    const qint64 free = bytesFree();
    // posix_fallocate reserves real pages, where a sparse file would take none, and it rejects a
    // length of 0, hence the test on free.
    bool taken = free <= 0 || ::posix_fallocate(fd, 0, off_t(free)) == 0;
    const char byte = 0;
    while (taken && ::lseek(fd, 0, SEEK_END) >= 0 && ::write(fd, &byte, 1) == 1) {
    }
    ::close(fd);
    taken = taken && bytesFree() == 0;
    if (!taken)
        lastError = QStringLiteral("%1 bytes still free").arg(bytesFree());
    return taken;
}

bool SmallDisk::takeAllFiles()
{
    for (int i = 0;; ++i) {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral("slot%1").arg(i)));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            // Empty files use inodes but no data pages, so ENOSPC means the inodes ran out;
            // another errno is a failure.
            if (errno == ENOSPC)
                return true;
            lastError = QStringLiteral("slot %1: %2").arg(i).arg(qt_error_string(errno));
            return false;
        }
        ::close(fd);
    }
}
