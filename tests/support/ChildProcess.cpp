#include "support/ChildProcess.h"

#include "core/Files.h"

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
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    // posix_spawn returns while the kernel may still be setting up the new program; until then the child's
    // argument list reads as empty. Wait (a second at most) until it is there.
    const std::string cmdline = "/proc/" + std::to_string(pid_) + "/cmdline";
    for (int i = 0; i < 1000 && Files::read(cmdline).value_or("").empty(); ++i)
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
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string ChildProcess::state() const
{
    if (pid_ <= 0)
        return "";
    auto stat = Files::read("/proc/" + std::to_string(pid_) + "/stat").value_or("");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? "" : stat.substr(close + 2, 1);
}

} // namespace quorvello::testing
