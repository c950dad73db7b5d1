#include "idle/child/tetheredprocess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

TetheredProcess::TetheredProcess(QObject *parent)
    : QProcess(parent)
    , parentPid(::getpid())
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    setChildProcessModifier([this] { tether(); });
#endif
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void TetheredProcess::setupChildProcess()
{
    tether();
}
#endif

void TetheredProcess::tether() const
{
    // Only async-signal-safe calls here: the child of a threaded process.
    // Until the exec the companion's own handler is in place, which would
    // hand a signal to the companion's socket instead of ending this child.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
    // SIGTERM, which Velloran ends with 0 after cleaning up, is kept over
    // the exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // We may have died between the fork and the prctl: then the child has
    // another parent already, and no signal would come.
    if (::getppid() != pid_t(parentPid))
        ::_exit(0);
}
