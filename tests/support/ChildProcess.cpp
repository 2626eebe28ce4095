#include "support/ChildProcess.h"

#include "core/Files.h"
#include "support/Eventually.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvello::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    // In a process group of its own, so that whatever it starts in turn goes with it: a grandchild left running
    // would hold the test's output open.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = ::posix_spawn(&pid_, args[0], nullptr, &attributes, args.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    // posix_spawn returns while the kernel may still be setting up the new program: wait until its argument
    // vector can be read, so tests see the child as it runs.
    const auto cmdline = "/proc/" + std::to_string(pid_) + "/cmdline";
    for (int tries = 0; tries < 5000 && Files::read(cmdline).value_or("").empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ChildProcess::~ChildProcess()
{
    kill();
}

void ChildProcess::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void ChildProcess::signal(int number) const
{
    if (pid_ > 0)
        ::kill(pid_, number);
}

void ChildProcess::signalAll(int number) const
{
    if (pid_ > 0)
        ::kill(-pid_, number);
}

int ChildProcess::exitStatus(int seconds)
{
    for (int tries = 0; tries < seconds * 100 && pid_ > 0; ++tries) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string ChildProcess::state() const
{
    if (pid_ <= 0)
        return "";
    auto stat = Files::read("/proc/" + std::to_string(pid_) + "/stat").value_or("");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? "" : stat.substr(close + 2, 1);
}

void ChildProcess::stop() const
{
    ::kill(pid_, SIGSTOP);
    if (!eventually([this] { return state() == "T"; }))
        throw std::runtime_error("the child did not stop");
}

bool ChildProcess::resumes() const
{
    return eventually([this] { return state() != "T"; });
}

bool ChildProcess::stopSent() const
{
    const auto looks = [this] {
        const std::string status = Files::read("/proc/" + std::to_string(pid_) + "/status").value_or("");
        const auto pending = [&](std::string_view key) {
            const auto at = status.find(key);
            return at != std::string::npos
                && (std::stoull(status.substr(at + key.size()), nullptr, 16) >> (SIGSTOP - 1) & 1) != 0;
        };
        return status.find("\nState:\tT") != std::string::npos || pending("\nSigPnd:\t") || pending("\nShdPnd:\t");
    };
    // The kernel gives the state before the pending signals: a stop taken in between shows in neither, and as the
    // state at the next look.
    return looks() || looks();
}

std::string idleProgram()
{
    return QUORVELLO_IDLE_PROGRAM;
}

std::string busyProgram()
{
    return QUORVELLO_BUSY_PROGRAM;
}

std::string argbTray()
{
    return QUORVELLO_ARGB_TRAY;
}

} // namespace quorvello::testing
