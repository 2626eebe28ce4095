#include "platform/Shell.h"

#include "core/Numbers.h"
#include "core/SpawnParts.h"
#include "core/Text.h"
#include "core/UniqueFd.h"
#include "core/Utf8.h"
#include "host/SystemLog.h"
#include "host/SystemPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace quorvello::Shell {

namespace {

// The umask of a child that acts as root, as sudo's own default sets it.
constexpr mode_t privilegedUmask = 022;

// Runs `spawn` on a thread of its own whose umask is `mask`: the thread stops sharing the process's file-system
// attributes first, so a child it starts has that umask from its start, while every other thread keeps the
// process's. Gives what `spawn` gives, or the error number as a negative value.
template <typename Spawn>
pid_t withUmask(mode_t mask, const Spawn& spawn)
{
    pid_t pid = -EAGAIN;
    try {
        std::thread([&] {
            if (::unshare(CLONE_FS) != 0) {
                pid = -errno;
                return;
            }
            ::umask(mask);
            pid = spawn();
        }).join();
    } catch (const std::system_error& error) {
        pid = -error.code().value();
    }
    return pid;
}

// Starts the child with its standard streams set up by `actions`, with `attributes` when given and with the umask
// when given (else this process's); every descriptor above 2 is closed in the child. Returns the pid, or the error
// number as a negative value.
pid_t start(const std::string& path, const std::vector<std::string>& args, SpawnParts::FileActions& actions,
            SpawnParts::Attributes* attributes = nullptr, std::optional<mode_t> umask = std::nullopt)
{
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    auto argv = SpawnParts::argumentVector(words);
    const auto spawn = [&] {
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes ? attributes->get() : nullptr,
                                        argv.data(), environ);
        return error == 0 ? pid : -error;
    };
    return umask ? withUmask(*umask, spawn) : spawn();
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return -1;
}

// Appends what one read gives; false at the end of the output (or when it cannot be read).
bool readSome(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0 || errno != EINTR)
            return false;
    }
}

// Reads the output until it ends and the child has exited, or until the deadline; false when the deadline came
// first. Without a descriptor telling the child's exit, its end of output stands for its exit.
bool collectUntil(int output, int exited, std::chrono::steady_clock::time_point deadline, std::string& bytes)
{
    bool reading = true;
    bool running = exited >= 0;
    while (reading || running) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched[2] = {{reading ? output : -1, POLLIN, 0}, {running ? exited : -1, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if (watched[0].revents != 0)
            reading = readSome(output, bytes);
        if (watched[1].revents != 0)
            running = false;
    }
    return true;
}

// Runs the program to completion, as `run` says, with the umask when given.
Result execute(const std::string& path, const std::vector<std::string>& args, std::optional<Duration> limit,
               std::optional<mode_t> umask)
{
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit.value_or(Duration::zero()));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {-1, std::strerror(errno)};
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    SpawnParts::FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO);
    SpawnParts::Attributes ownGroup;
    ::posix_spawnattr_setpgroup(ownGroup.get(), 0);
    ::posix_spawnattr_setflags(ownGroup.get(), POSIX_SPAWN_SETPGROUP);
    const pid_t pid = start(path, args, actions, limit ? &ownGroup : nullptr, umask);
    if (pid < 0)
        return {-1, std::strerror(-pid)};
    writeEnd.reset();

    std::string bytes;
    bool timedOut = false;
    if (limit) {
        const UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        timedOut = !collectUntil(readEnd.get(), exited.get(), deadline, bytes);
        if (timedOut)
            ::kill(-pid, SIGKILL);
    } else {
        while (readSome(readEnd.get(), bytes)) {
        }
    }
    const int code = waitForExit(pid);
    return {timedOut ? -1 : code, Utf8::isValid(bytes) ? std::move(bytes) : std::string(), timedOut};
}

} // namespace

Result run(const std::string& path, const std::vector<std::string>& args, std::optional<Duration> limit)
{
    return execute(path, args, limit, std::nullopt);
}

Result runPrivileged(const std::string& path, const std::vector<std::string>& args)
{
    return execute(path, args, std::nullopt, privilegedUmask);
}

void spawn(const std::string& path, const std::vector<std::string>& args)
{
    SpawnParts::FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = start(path, args, actions);
    if (pid > 0)
        std::thread([pid] { waitForExit(pid); }).detach();
}

std::optional<pid_t> startForeground(const std::string& path, const std::vector<std::string>& args)
{
    SpawnParts::FileActions actions;
    SpawnParts::Attributes attributes;
    sigset_t all, none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const pid_t pid = start(path, args, actions, &attributes);
    if (pid > 0)
        return pid;
    errno = -pid;
    return std::nullopt;
}

bool pmsetRoot(const std::vector<std::string>& args)
{
    std::vector<std::string> sudoArgs{"-n", SystemPaths::pmset.resolved()};
    sudoArgs.insert(sudoArgs.end(), args.begin(), args.end());
    Result result = runPrivileged(SystemPaths::sudo.resolved(), sudoArgs);
    if (result.code == 0)
        return true;
    SystemLog::write("Quorvello: pmset " + Text::joined(args, " ") + " failed (" + Numbers::integer(result.code) + "): " + result.out);
    return false;
}

} // namespace quorvello::Shell
