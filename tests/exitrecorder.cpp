// Runs a program as its child and writes down how it ended, for tests whose
// program a screen-saver host starts and reaps: the host sees this process,
// which forwards the host's signals, and the test reads the status file.
//   exitrecorder STATUS_FILE PROGRAM ARGV0 [ARGS ...]
// PROGRAM runs with ARGV0 as its name (hosts and the toolkit read it), and
// the file then holds "exit N" or "signal N". Where EXITRECORDER_PRELOAD is
// set, the child runs with it as LD_PRELOAD: a fault the test injects.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t child = 0;

extern "C" void forward(int signal)
{
    if (child > 0)
        ::kill(child, signal);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: exitrecorder STATUS_FILE PROGRAM ARGV0 [ARGS ...]\n");
        return 2;
    }
    const char *statusFile = argv[1];
    const char *program = argv[2];

    // Blocked until the child's id is known, so no signal is lost between.
    sigset_t forwarded, previous;
    sigemptyset(&forwarded);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2})
        sigaddset(&forwarded, signal);
    sigprocmask(SIG_BLOCK, &forwarded, &previous);

    const pid_t pid = ::fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (const char *preload = std::getenv("EXITRECORDER_PRELOAD"))
            ::setenv("LD_PRELOAD", preload, 1);
        ::execv(program, argv + 3);
        std::perror(program);
        ::_exit(127);
    }
    child = pid;
    struct sigaction action = {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 2;
    }
    if (FILE *file = std::fopen(statusFile, "w")) {
        if (WIFEXITED(status))
            std::fprintf(file, "exit %d\n", WEXITSTATUS(status));
        else
            std::fprintf(file, "signal %d\n", WTERMSIG(status));
        std::fclose(file);
    }
    // The host sees the same end as it would have seen the program's.
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
