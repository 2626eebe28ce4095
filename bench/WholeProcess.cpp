/*
 * Starts a program as a child and either collects its output or, tracing it, reads its peak memory
 * as it exits. Both ways feed the input through a pipe and close the writing end before waiting,
 * so that a child reading to the end of its input can finish. runWhole uses posix_spawn, while
 * peakResidentKiB forks itself, since the child has to ask to be traced between fork and exec.
 */
#include "WholeProcess.h"

#include "core/UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace quorvello::bench {

namespace {

// The pointers lead into the strings of `words`, which must therefore outlive the result and stay
// unchanged; the null at the end closes the list as exec requires.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

long highWaterKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

std::string runWhole(const std::vector<std::string>& argv, const std::string& input)
{
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the parent's ends: with a copy of its own
    // input's writing end it would never see that input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    UniqueFd toChild(in[1]), fromChild(out[0]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> words = argv;
    const std::vector<char*> pointers = pointersTo(words);
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failure != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    if (::write(toChild.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("the input was not taken");
    toChild.reset();
    std::string output;
    char buffer[65536];
    // The read gives 0 once no process holds the pipe's writing end, which is why the parent's
    // copy had to be closed first.
    for (ssize_t got; (got = ::read(fromChild.get(), buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

long peakResidentKiB(const std::vector<std::string>& argv, const std::string& input)
{
    std::vector<std::string> words = argv;
    const std::vector<char*> pointers = pointersTo(words);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    UniqueFd toChild(in[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(in[0], 0);
        ::dup2(null, 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execve(pointers[0], pointers.data(), environ);
        ::_exit(127);
    }
    ::close(in[0]);
    // Small enough for the pipe's buffer: written before the child runs, ended so that it sees the end.
    if (::write(toChild.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("the input was not taken");
    toChild.reset();
    // Stopped at its exec, then at its exit, where its memory is still there to be read.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    // Stays 0 if no exit stop is seen, as when the exec failed.
    long peak = 0;
    while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int signal = WSTOPSIG(status);
        // The exit stop is reported as SIGTRAP with the event number in the bits above it. It is
        // no real signal, so the child goes on with 0; other signals that stopped it are
        // delivered.
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = highWaterKiB(pid);
            signal = 0;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    return peak;
}

double p95(const std::vector<double>& values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: of 200 values, ceil(190) - 1 gives index 189, the 190th smallest. There must
    // be at least one value, or the index wraps around.
    return sorted[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size()))) - 1];
}

} // namespace quorvello::bench
