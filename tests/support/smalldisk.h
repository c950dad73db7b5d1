#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of the test's own, a tmpfs of a few megabytes mounted on a
// temporary folder, that can be filled for real: writes there meet the
// kernel's ENOSPC, as on a full disk. Only root may mount one.
class SmallDisk
{
public:
    // Mounts size bytes, and room for at most files files and folders.
    SmallDisk(qint64 size, int files);
    // Unmounts it; whatever it held is gone.
    ~SmallDisk();

    static bool possible();

    bool isValid() const { return mounted; }
    QString error() const { return lastError; }
    QString path() const { return mountPoint.path(); }
    QString filePath(const QString &name) const { return mountPoint.filePath(name); }

    // Takes every free byte, with a file of its own.
    bool takeAllBytes();
    // Takes every free file slot (inode), with empty files: no new file can
    // then be made, though the files there may still grow.
    bool takeAllFiles();
    qint64 bytesFree() const;

private:
    QTemporaryDir mountPoint;
    bool mounted = false;
    QString lastError;
};
