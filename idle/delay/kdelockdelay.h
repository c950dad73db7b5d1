#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

// How long KDE Plasma waits before its screen locker locks: kscreenlockerrc,
// group Daemon, Autolock (on by default) and Timeout (minutes, 5 by
// default). Read through KConfig, as KDE itself reads it, so that the
// system's defaults in XDG_CONFIG_DIRS count too; read again when the
// user's file changes (System Settings writes it), which inotify tells
// without polling. A user's file made while the companion runs is read at
// its next start.
class KdeLockDelay : public QObject
{
    Q_OBJECT

public:
    explicit KdeLockDelay(QObject *parent = nullptr);

    // In milliseconds; 0 when it never locks by itself.
    qint64 ms() const { return lockMs; }

signals:
    void changed();

private:
    void read();
    void watch();

    QString userFile;
    QFileSystemWatcher *files;
    QTimer settle;
    qint64 lockMs = 0;
};
