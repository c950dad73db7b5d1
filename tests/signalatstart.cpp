// Preloaded into Velloran: holds the toolkit's start at its connection to the
// X server until SIGTERM, SIGINT or SIGHUP has been sent, so that a test can
// send one after main has begun and before any window exists. The file that
// VELLORAN_TEST_START_MARK names is made once the start is held there.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

struct xcb_connection_t;

namespace {
using Connect = xcb_connection_t *(*)(const char *, int *);

bool termination(const sigset_t &set)
{
    return sigismember(&set, SIGTERM) || sigismember(&set, SIGINT) || sigismember(&set, SIGHUP);
}
} // namespace

extern "C" xcb_connection_t *xcb_connect(const char *display, int *screen)
{
    static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "xcb_connect"));
    static bool held = false;
    if (const char *mark = std::getenv("VELLORAN_TEST_START_MARK"); mark && !held) {
        held = true;
        const int file = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0)
            ::close(file);
        // A signal that is not held back ends the process here; one that
        // is waits as pending. Either way the start goes on once it came,
        // or after 60 s.
        for (int i = 0; i < 6000; ++i) {
            sigset_t pending;
            sigemptyset(&pending);
            if (::sigpending(&pending) == 0 && termination(pending))
                break;
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    return real(display, screen);
}
