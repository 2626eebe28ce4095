#pragma once

#include "core/UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Starting the machine's own processes (launch agents, simulator devices, apps, commands): standard input from
// the null device and output to files unless the caller's streams are kept, no other descriptor of ours, no
// blocked signals, the caller's environment.
namespace quorvello::Spawn {

struct Options {
    // Where standard output and standard error go; appended to, created when missing.
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    // Keeps the caller's standard streams instead (`out` and `err` are then not used).
    bool inheritStreams = false;
    // In a session of its own, so it outlives the caller's terminal.
    bool newSession = false;
};

// Starts `path` with the argument vector `argv` (argv[0] first); its pid, or nothing when it cannot be started.
std::optional<pid_t> start(const std::string& path, const std::vector<std::string>& argv, const Options& options);
// Waits for a child; its exit status, or 128 plus the signal that ended it.
int wait(pid_t pid);
// The status of a child that has ended, without blocking: nothing while it runs.
std::optional<int> poll(pid_t pid);
// A descriptor that becomes readable when the process ends (a pidfd); empty when the process is gone.
UniqueFd exitDescriptor(pid_t pid);

} // namespace quorvello::Spawn
