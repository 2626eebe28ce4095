/*
 * Starts child processes with posix_spawn and collects how they ended. A pid from start() is later
 * given to wait(), which blocks, or to poll(), which does not; both reap the child and turn its
 * raw status into one number the same way.
 */
#include "machine/Spawn.h"

#include "core/SpawnParts.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quorvello::Spawn {

namespace {

// An exit with 3 gives 3, and an end by SIGKILL (9) gives 137, as a shell reports it.
int statusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

std::optional<pid_t> start(const std::string& path, const std::vector<std::string>& argv, const Options& options)
{
    SpawnParts::FileActions actions;
    if (!options.inheritStreams) {
        ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, options.out.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, options.err.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    SpawnParts::Attributes attributes;
    // A child inherits the caller's signal mask, so an empty one is set explicitly; otherwise
    // signals blocked here would stay blocked there.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setflags(attributes.get(),
                               POSIX_SPAWN_SETSIGMASK | (options.newSession ? POSIX_SPAWN_SETSID : 0));

    auto args = SpawnParts::argumentVector(argv);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is the only success.
    if (::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), args.data(), environ) != 0)
        return std::nullopt;
    return pid;
}

int wait(pid_t pid)
{
    int status = 0;
    // A signal caught while waiting interrupts the call without the child having ended, so the
    // wait resumes.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 1;
    return statusOf(status);
}

std::optional<int> poll(pid_t pid)
{
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
        return statusOf(status);
    // ECHILD means there is no such child left to wait for, for example because an earlier call
    // reaped it; it counts as ended with 1, so that a polling loop stops.
    if (done < 0 && errno == ECHILD)
        return 1;
    return std::nullopt;
}

UniqueFd exitDescriptor(pid_t pid)
{
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

} // namespace quorvello::Spawn
