#include "host/teardownlimit.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {
// Time enough for any teardown that is not stuck, loaded machines included.
const unsigned boundSeconds = 3;

volatile sig_atomic_t exitCodeOnAlarm = 0;

extern "C" void onTeardownAlarm(int)
{
    ::_exit(exitCodeOnAlarm);
}
} // namespace

TeardownLimit::~TeardownLimit()
{
    ::alarm(0);
}

void TeardownLimit::start(int exitCode)
{
    exitCodeOnAlarm = exitCode;
    struct sigaction action = {};
    action.sa_handler = onTeardownAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    // Whichever thread takes it ends the process.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(boundSeconds);
}
