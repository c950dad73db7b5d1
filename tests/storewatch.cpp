// Preloaded into a program that stores a file in the folder named by
// VELLORAN_TEST_STORE_FOLDER. No power can be cut, no disk made to fail nor
// a vfat disk mounted here, so this stands in for them:
//   VELLORAN_TEST_STORE_LOG=FILE   appends "rename PATH" for each rename
//                                  into the folder and "fsync PATH" for
//                                  each sync of a folder, in order: what a
//                                  power cut would find on the disk
//   VELLORAN_TEST_FOLDER_SYNC_FAILS=1
//                                  the sync of the folder itself fails
//                                  with EIO, as on a failing disk
//   VELLORAN_TEST_NO_TMPFILE=1     opening an unnamed file (O_TMPFILE,
//                                  with openat as the store does) fails
//                                  with EOPNOTSUPP, as on vfat
//   VELLORAN_TEST_STOP_AT=sync     the sync of a new file in the folder, or
//   VELLORAN_TEST_STOP_AT=rename   a rename into it, says "stopped" on
//                                  stderr and never returns, for the test
//                                  to kill the store there
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string pathOf(int fd)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
    return size < 0 ? std::string() : std::string(path, size_t(size));
}

// path with dirfd's folder before it, when relative.
std::string fullPath(int dirfd, const char *path)
{
    if (path[0] == '/')
        return path;
    if (dirfd != AT_FDCWD)
        return pathOf(dirfd) + '/' + path;
    char folder[4096];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) + '/' + path : std::string(path);
}

bool inFolder(const std::string &path)
{
    const std::string folder = variable("VELLORAN_TEST_STORE_FOLDER");
    return !folder.empty() && path.compare(0, folder.size() + 1, folder + '/') == 0;
}

void log(const std::string &line)
{
    const std::string file = variable("VELLORAN_TEST_STORE_LOG");
    if (file.empty())
        return;
    if (FILE *out = std::fopen(file.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

void stopAt(const char *point)
{
    if (variable("VELLORAN_TEST_STOP_AT") != point)
        return;
    std::fprintf(stderr, "stopped at %s\n", point);
    std::fflush(stderr);
    for (;;)
        ::pause();
}

bool refuseUnnamed(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE || variable("VELLORAN_TEST_NO_TMPFILE") != "1")
        return false;
    errno = EOPNOTSUPP;
    return true;
}

void renaming(int dirfd, const char *to)
{
    const std::string path = fullPath(dirfd, to);
    if (!inFolder(path))
        return;
    stopAt("rename");
    log("rename " + path);
}

template <typename Call>
Call next(const char *name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}
} // namespace

extern "C" {
int openat(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refuseUnnamed(flags))
        return -1;
    return next<int (*)(int, const char *, int, ...)>("openat")(dirfd, path, flags, mode);
}

int fsync(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) == 0) {
        const std::string path = pathOf(fd);
        if (S_ISDIR(status.st_mode)) {
            log("fsync " + path);
            if (path == variable("VELLORAN_TEST_STORE_FOLDER") && variable("VELLORAN_TEST_FOLDER_SYNC_FAILS") == "1") {
                errno = EIO;
                return -1;
            }
        } else if (S_ISREG(status.st_mode) && inFolder(path))
            stopAt("sync");
    }
    return next<int (*)(int)>("fsync")(fd);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    renaming(toDir, to);
    return next<int (*)(int, const char *, int, const char *)>("renameat")(fromDir, from, toDir, to);
}
}
