#include "platform/Shell.h"

#include "core/Numbers.h"
#include "core/SpawnParts.h"
#include "core/Text.h"
#include "core/UniqueFd.h"
#include "core/Utf8.h"
#include "host/SystemLog.h"
#include "host/SystemPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorvello::Shell {

namespace {

// Starts the child with descriptors 1 and 2 set up by `actions` and with `attributes` when given; every descriptor
// above 2 is closed in the child. Returns the pid, or the error number as a negative value.
pid_t start(const std::string& path, const std::vector<std::string>& args, SpawnParts::FileActions& actions,
            SpawnParts::Attributes* attributes = nullptr)
{
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    auto argv = SpawnParts::argumentVector(words);
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes ? attributes->get() : nullptr, argv.data(),
                              environ);
    return error == 0 ? pid : -error;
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

std::string readToEnd(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return bytes;
    }
}

} // namespace

Result run(const std::string& path, const std::vector<std::string>& args)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {-1, std::strerror(errno)};
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    SpawnParts::FileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO);
    pid_t pid = start(path, args, actions);
    if (pid < 0)
        return {-1, std::strerror(-pid)};
    writeEnd.reset();

    std::string bytes = readToEnd(readEnd.get());
    int code = waitForExit(pid);
    return {code, Utf8::isValid(bytes) ? std::move(bytes) : std::string()};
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
    Result result = run(SystemPaths::sudo.resolved(), sudoArgs);
    if (result.code == 0)
        return true;
    SystemLog::write("Quorvello: pmset " + Text::joined(args, " ") + " failed (" + Numbers::integer(result.code) + "): " + result.out);
    return false;
}

} // namespace quorvello::Shell
