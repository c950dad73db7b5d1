/*
 * Collects inotify events for a set of folders and turns them into readable lines. add() registers
 * a folder under a watch number, which writes() uses to turn an event back into a path. Events
 * queue in the kernel until writes() drains them into a list that keeps growing, so each call
 * returns the earlier lines too.
 */
#include "folderwatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

namespace {
const uint32_t writeEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

QString describe(uint32_t mask)
{
    static const std::pair<uint32_t, const char *> names[] = {
        {IN_CLOSE_WRITE, "CLOSE_WRITE"}, {IN_CREATE, "CREATE"},         {IN_DELETE, "DELETE"},
        {IN_MODIFY, "MODIFY"},           {IN_ATTRIB, "ATTRIB"},         {IN_MOVED_FROM, "MOVED_FROM"},
        {IN_MOVED_TO, "MOVED_TO"},       {IN_DELETE_SELF, "DELETE_SELF"}, {IN_MOVE_SELF, "MOVE_SELF"}};
    QStringList found;
    for (const auto &name : names) {
        if (mask & name.first)
            found << QLatin1String(name.second);
    }
    return found.join(QLatin1Char('|'));
}
} // namespace

// Non-blocking, since writes() reads until nothing is left and would otherwise hang there;
// close-on-exec keeps the descriptor from programs the test starts.
FolderWatch::FolderWatch()
    : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

FolderWatch::~FolderWatch()
{
    if (fd >= 0)
        close(fd);
}

bool FolderWatch::add(const QString &folder)
{
    if (fd < 0)
        return false;
    const int watch = inotify_add_watch(fd, QFile::encodeName(folder).constData(), writeEvents);
    if (watch < 0)
        return false;
    folders.insert(watch, folder);
    return true;
}

QStringList FolderWatch::writes()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = fd < 0 ? -1 : read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Records vary in length: a 16-byte header with a 16-byte name field moves the offset
            // by 32.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // The kernel also sends events nobody asked for, such as IN_IGNORED once a watch is
            // gone.
            if (!(event->mask & writeEvents))
                continue;
            QString path = folders.value(event->wd);
            // There is no name when the event concerns the watched folder itself.
            if (event->len > 0)
                path += QLatin1Char('/') + QFile::decodeName(event->name);
            seen << describe(event->mask) + QLatin1Char(' ') + path;
        }
    }
    return seen;
}
