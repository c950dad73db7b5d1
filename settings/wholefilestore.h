#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Puts new contents in a file's place only once all of them are on the
// disk: a write that stops short (a full disk, a quota) keeps the old file
// byte for byte. The new file is written beside the old one, flushed,
// synced and its size checked, then renamed over it, and the folder synced
// so that a power cut does not bring the old file back. On Unix a store
// killed midway leaves at most a hidden file, .NAME.store-XXXXXX, which the
// next store of the file removes. Where the folder takes no new file but
// the file itself may be written (an administrator's writable file in a
// folder the user cannot write), the file is rewritten in place, checked,
// and its old contents put back when that fails. A replaced file keeps its
// mode and, on Unix, its owner and group.
class WholeFileStore
{
public:
    explicit WholeFileStore(const QString &path);

    // False, with the reason in error(), when the contents are not all in
    // the file; the file is then as it was, and no other file is left. Or,
    // said so in error(), when the new file is in place but its folder
    // could not be synced, and a power cut may yet bring the old one back.
    bool write(const QByteArray &contents);

    // Why the last write failed, for the user: "no space left on the disk"
    // (only for a write that stopped short), or the system's words.
    QString error() const { return reason; }

private:
    bool writeInPlace(const QByteArray &contents);
    // Writes contents over the whole of an open file and checks them on
    // the disk.
    bool rewrite(QFileDevice &file, const QByteArray &contents);
    // A write, flush or sync that stopped short, with its errno and the
    // system's words: on a full disk that is why, whatever they say.
    bool stoppedShort(int error, const QString &said);
    // An open, read or rename that failed: the system's words are why, as
    // no new bytes were asked of the disk.
    bool refused(const QString &said);
    bool fail(const QString &why);

    QString path;
    QString reason;
};
