#pragma once

#include "core/Clock.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The one way the program starts other programs: by absolute path, without a shell or a search path, with the
// caller's environment and, but for privileged runs, its umask. A child inherits no descriptor of ours but the
// standard streams.
namespace quorvello::Shell {

struct Result {
    // The exit status, the signal number when a signal ended the child, or -1 when it could not be started or was
    // ended at its time limit.
    int code;
    // Standard output and standard error together, in the order written; "" when not valid UTF-8. Not trimmed.
    std::string out;
    // The time limit ended it.
    bool timedOut = false;
};

// Runs the program to completion and returns its status and output; its standard input is the null device. Blocks:
// without a limit for as long as it runs; with one, until the limit at most, when the program is ended together
// with every process it started (they share a process group of their own) and the run counts as failed.
Result run(const std::string& path, const std::vector<std::string>& args, std::optional<Duration> limit = std::nullopt);
// Runs a program that acts as root (sudo, the administrator prompt) as `run` does, with the umask 022 that the
// system's own folders and files are made with, whatever this process's umask is: a folder that a root command makes
// (`mkdir -p`) is never writable by others. This process's umask stays as it is.
Result runPrivileged(const std::string& path, const std::vector<std::string>& args);
// Starts the program with its output discarded and returns at once. Nothing is reported.
void spawn(const std::string& path, const std::vector<std::string>& args);
// Starts the program as a shell starts a command in the foreground: in this process's group (so with the terminal
// when this process has it), with the standard streams, every signal's default action and no signal blocked. Its
// pid, for the caller to wait for; nothing when it could not be started, with errno telling why.
std::optional<pid_t> startForeground(const std::string& path, const std::vector<std::string>& args);
// Runs the power-management tool as root through `sudo -n`; true when it exited with 0. A failure writes one line
// to the system log.
bool pmsetRoot(const std::vector<std::string>& args);

} // namespace quorvello::Shell
