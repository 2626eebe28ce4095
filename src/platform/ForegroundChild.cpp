#include "platform/ForegroundChild.h"

#include "platform/Shell.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>

namespace quorvello {

namespace {

// The command that relayed signals go to; 0 while there is none.
std::atomic<pid_t> relayTarget = 0;
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

sigset_t relayedSet()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : ForegroundChild::relayed)
        ::sigaddset(&set, signal);
    return set;
}

// Passes a signal on unless the terminal sent it (the command, in the same foreground group, has it already) or the
// command itself did.
void relay(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const pid_t target = relayTarget.load();
    if (target > 0 && info->si_code != SI_KERNEL && info->si_pid != target)
        ::kill(target, signal);
    errno = savedErrno;
}

} // namespace

// The signal actions while a command runs. Made before the command starts, with the relayed signals blocked until
// it has a target, so that none that comes meanwhile ends this process; undone in the reverse order.
class ForegroundChild::Relay {
public:
    Relay()
    {
        const sigset_t set = relayedSet();
        ::sigprocmask(SIG_BLOCK, &set, &previousMask_);
        struct sigaction passOn = {};
        passOn.sa_sigaction = relay;
        passOn.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigemptyset(&passOn.sa_mask);
        for (std::size_t i = 0; i < relayed.size(); ++i)
            ::sigaction(relayed[i], &passOn, &previous_[i]);
        // A child that ends is reaped by the wait, never by the system, even when SIGCHLD was ignored before.
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        ::sigemptyset(&byDefault.sa_mask);
        ::sigaction(SIGCHLD, &byDefault, &previousChild_);
    }

    ~Relay()
    {
        const sigset_t set = relayedSet();
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
        relayTarget = 0;
        ::sigaction(SIGCHLD, &previousChild_, nullptr);
        for (std::size_t i = 0; i < relayed.size(); ++i)
            ::sigaction(relayed[i], &previous_[i], nullptr);
        ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }

    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Passes signals on to `pid` from now on, the ones that came meanwhile first.
    void to(pid_t pid)
    {
        relayTarget = pid;
        ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }

private:
    sigset_t previousMask_;
    std::array<struct sigaction, relayed.size()> previous_ = {};
    struct sigaction previousChild_ = {};
};

std::unique_ptr<ForegroundChild> ForegroundChild::start(const std::string& path, const std::vector<std::string>& args)
{
    auto relay = std::make_unique<Relay>();
    const auto pid = Shell::startForeground(path, args);
    if (!pid) {
        const int error = errno;
        relay.reset();
        errno = error;
        return nullptr;
    }
    relay->to(*pid);
    return std::unique_ptr<ForegroundChild>(new ForegroundChild(std::move(relay), *pid));
}

ForegroundChild::ForegroundChild(std::unique_ptr<Relay> relay, pid_t pid) : relay_(std::move(relay)), pid_(pid) {}

ForegroundChild::~ForegroundChild()
{
    wait();
}

ForegroundChild::Ending ForegroundChild::wait()
{
    if (ending_)
        return *ending_;
    siginfo_t ended = {};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    relay_.reset();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ending_ = WIFSIGNALED(status) ? Ending{0, WTERMSIG(status)} : Ending{WEXITSTATUS(status), 0};
    return *ending_;
}

void endBySignal(int signal)
{
    // Not dumpable: no core dump, also not through a program that the system pipes cores to.
    ::prctl(PR_SET_DUMPABLE, 0);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

} // namespace quorvello
