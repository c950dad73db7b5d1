// A fault injected into Velloran for the tests that must see it: preloaded,
// it makes the handler Velloran installs for SIGTERM crash the process
// (SIGSEGV) instead, as a saver with a fault in its shutdown would.
#include <csignal>
#include <dlfcn.h>

namespace {
extern "C" void crash(int)
{
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
}

using Sigaction = int (*)(int, const struct sigaction *, struct sigaction *);
} // namespace

extern "C" int sigaction(int signal, const struct sigaction *action, struct sigaction *old)
{
    static const auto real = reinterpret_cast<Sigaction>(::dlsym(RTLD_NEXT, "sigaction"));
    if (signal == SIGTERM && action && !(action->sa_flags & SA_SIGINFO) && action->sa_handler != SIG_DFL
        && action->sa_handler != SIG_IGN) {
        struct sigaction crashing = *action;
        crashing.sa_handler = crash;
        return real(signal, &crashing, old);
    }
    return real(signal, action, old);
}
