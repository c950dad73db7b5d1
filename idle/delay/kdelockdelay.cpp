#include "idle/delay/kdelockdelay.h"

#include <KConfig>
#include <KConfigGroup>

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

KdeLockDelay::KdeLockDelay(QObject *parent)
    : QObject(parent)
    , userFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/kscreenlockerrc"))
    , files(new QFileSystemWatcher(this))
{
    // A save may come as several changes (a file written in place, then
    // closed): read once they have settled.
    settle.setSingleShot(true);
    settle.setInterval(250);
    connect(&settle, &QTimer::timeout, this, [this] {
        const qint64 before = lockMs;
        watch();
        read();
        if (lockMs != before)
            emit changed();
    });
    connect(files, &QFileSystemWatcher::fileChanged, &settle, qOverload<>(&QTimer::start));
    watch();
    read();
}

void KdeLockDelay::read()
{
    // Not kdeglobals: nothing of the locker is there.
    const KConfig config(QStringLiteral("kscreenlockerrc"), KConfig::CascadeConfig);
    const KConfigGroup daemon(&config, "Daemon");
    const int minutes = daemon.readEntry("Timeout", 5);
    lockMs = daemon.readEntry("Autolock", true) && minutes > 0 ? qint64(minutes) * 60000 : 0;
}

void KdeLockDelay::watch()
{
    // The file itself, and only once it is there: KConfig replaces it on
    // each save, which ends the watch, so it is set again here. Its folder
    // is not watched for a file made later: ~/.config changes all the time
    // in a Plasma session, and each change would wake the companion.
    if (QFileInfo::exists(userFile) && !files->files().contains(userFile))
        files->addPath(userFile);
}
