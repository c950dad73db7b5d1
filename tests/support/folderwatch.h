#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Watches folders through inotify for anything that writes there: a file
// opened for writing (seen when it is closed, at the latest when its
// process ends), made, changed, removed or renamed, or its attributes
// changed; the folder itself included. Not recursive: each folder is added.
class FolderWatch
{
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // False when the folder cannot be watched.
    bool add(const QString &folder);
    // Every write seen so far, one line each: what happened and to which
    // path, such as "CLOSE_WRITE /tmp/x/Velloran.ini".
    QStringList writes();

private:
    int fd = -1;
    QHash<int, QString> folders;
    QStringList seen;
};
