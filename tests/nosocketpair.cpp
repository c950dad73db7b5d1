// Preloaded: socketpair() fails as it does in a process out of file
// descriptors, so that a test sees what a program says when it cannot
// watch for SIGTERM, SIGINT and SIGHUP.
#include <cerrno>
#include <sys/socket.h>

extern "C" int socketpair(int, int, int, int *)
{
    errno = EMFILE;
    return -1;
}
