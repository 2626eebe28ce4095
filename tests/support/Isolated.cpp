// quorvello-isolated PROGRAM [ARGUMENT...]
//
// Runs a test program in a process namespace of its own, with a /proc of its own in a mount namespace of its own, so
// that the test and everything it starts see, count and signal only each other: an app under test that scans the
// computer's processes finds none of another test's. This process stays outside and waits; its child is the
// namespace's first process, which starts the program, passes on the signals that stop a test, collects every
// process left to it (so no ended process lingers in /proc), and ends with the program's status, which this process
// takes on, dying by the same signal where the program did. When the first process ends, the kernel ends whatever
// the program left running. Where namespaces may not be made (not root, or a container that forbids them), the
// program runs as it is, and this says so on standard error.
#include "core/UniqueFd.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

using quorvello::UniqueFd;

// The signals that stop a test (CTest's and a person's), passed on to the program; and SIGCHLD, which both the
// waiting process and the first process need.
sigset_t handledSignals()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGCHLD})
        ::sigaddset(&set, number);
    return set;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "quorvello-isolated: %s: %s\n", what, std::strerror(errno));
    std::_Exit(127);
}

[[noreturn]] void run(char** argv)
{
    ::execvp(argv[0], argv);
    fail(argv[0]);
}

// Waits for `child` to end, passing the stopping signals on to it, and gives its wait status. With `collectAll`,
// every other process that ends on the way is collected too. The signals are blocked, so none is lost between
// two waits.
int waitFor(pid_t child, const sigset_t& signals, bool collectAll)
{
    for (;;) {
        const int number = ::sigwaitinfo(&signals, nullptr);
        if (number != SIGCHLD) {
            if (number > 0)
                ::kill(child, number);
            continue;
        }
        int status = 0;
        for (pid_t ended; (ended = ::waitpid(collectAll ? -1 : child, &status, WNOHANG)) > 0;)
            if (ended == child)
                return status;
    }
}

// The namespace's first process: mounts the /proc of the namespace, starts the program and writes its wait status
// to `report`.
[[noreturn]] void firstProcess(char** argv, const sigset_t& signals, const sigset_t& original, UniqueFd report)
{
    // Should the waiting process be killed, this one goes too, and the kernel ends the rest.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        fail("mount /proc");
    const pid_t program = ::fork();
    if (program < 0)
        fail("fork");
    if (program == 0) {
        report.reset();
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        run(argv);
    }
    const int status = waitFor(program, signals, true);
    if (::write(report.get(), &status, sizeof status) != sizeof status)
        fail("report");
    std::_Exit(0);
}

// Ends this process as the program ended.
[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        // The program has left its core where it dumped one; this process leaves none.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(number, SIG_DFL);
        sigset_t only;
        ::sigemptyset(&only);
        ::sigaddset(&only, number);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(number);
        std::_Exit(128 + number);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: quorvello-isolated PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        if (errno != EPERM && errno != EINVAL && errno != ENOSYS)
            fail("unshare");
        std::fprintf(stderr, "quorvello-isolated: %s: the test sees every process of the computer\n",
                     std::strerror(errno));
        run(argv + 1);
    }
    // The namespace's /proc stays in it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("mount");

    const sigset_t signals = handledSignals();
    sigset_t original;
    ::sigprocmask(SIG_BLOCK, &signals, &original);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe");
    UniqueFd reading(ends[0]), writing(ends[1]);

    const pid_t first = ::fork();
    if (first < 0)
        fail("fork");
    if (first == 0) {
        reading.reset();
        firstProcess(argv + 1, signals, original, std::move(writing));
    }
    writing.reset();
    const int firstStatus = waitFor(first, signals, false);
    int status = 0;
    if (::read(reading.get(), &status, sizeof status) != sizeof status)
        status = firstStatus;
    endAs(status);
}
