#pragma once

#include "core/Clock.h"
#include "host/ProcessTable.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Look-ups of running processes, in the host's process table (ProcessTable). A process is identified by its pid
// together with its start time in microseconds since 1970, computed one way for every caller, so a reused pid is
// never taken for the process that had it before.
namespace quorvello::Procs {

using Info = ProcessTable::Info;
using Usage = ProcessTable::Usage;

// The host's process table itself, for one who follows it (ProcessTable::watch).
ProcessTable& table();
// Every process id on the system, each 1 or more; empty on failure.
std::vector<pid_t> allPids();
// The process's pid, parent, start time and short name, or nothing when the process is gone or unreadable.
std::optional<Info> info(pid_t pid);
std::optional<std::uint64_t> startTime(pid_t pid);
// Whether the process with this pid is still the one that started at `start` (without a start time, whether any
// process runs under it): a process that has ended is gone even while its parent has not yet collected it.
bool isSame(pid_t pid, std::optional<std::uint64_t> start);
// The executable's path. A process whose executable was replaced or deleted since it started keeps its path.
std::optional<std::string> path(pid_t pid);
// The argument vector, argv[0] first, with invalid UTF-8 repaired; empty on failure.
std::vector<std::string> arguments(pid_t pid);
// The process's current working folder.
std::optional<std::string> workingDirectory(pid_t pid);
// The CPU time and energy counters of those of the processes that can be read, with their start times.
std::vector<Usage> usage(std::span<const pid_t> pids);
// When the system last booted, in whole seconds; the distant past when it cannot be read.
Time bootTime();
// Why no record of the boot holds the boot time that start times count from (host/BootRecord.h); empty when one
// does.
std::string bootRecordUnkept();
// Puts that record back as this process counts from it when it is not so; the app does at every beat. Why it could
// not; empty when the record holds.
std::string keepBootRecord();

} // namespace quorvello::Procs
