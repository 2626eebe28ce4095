/*
 * Forwards each look-up to the process table of the current host, fetched again on every call, so
 * nothing is kept here between calls. The look-ups of a single pid give an empty answer for a pid
 * below 1 without asking the table.
 */
#include "platform/Procs.h"

#include "host/Host.h"

namespace quorvello::Procs {

ProcessTable& table()
{
    return *Host::current().processes;
}

std::vector<pid_t> allPids()
{
    return table().pids();
}

std::optional<Info> info(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    return table().info(pid);
}

std::optional<std::uint64_t> startTime(pid_t pid)
{
    // Goes through info(), so a pid below 1 gives nothing here too.
    if (auto found = info(pid))
        return found->start;
    return std::nullopt;
}

bool isSame(pid_t pid, std::optional<std::uint64_t> start)
{
    auto current = info(pid);
    return current && current->isSame(start);
}

std::optional<std::string> path(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    return table().path(pid);
}

std::vector<std::string> arguments(pid_t pid)
{
    if (pid < 1)
        return {};
    return table().arguments(pid);
}

std::optional<std::string> workingDirectory(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    return table().workingDirectory(pid);
}

std::vector<Usage> usage(std::span<const pid_t> pids)
{
    // The list goes to the table as given: no pid below 1 is dropped from it first.
    return table().usage(pids);
}

Time bootTime()
{
    return table().bootTime();
}

std::string bootRecordUnkept()
{
    return table().bootRecordUnkept();
}

std::string keepBootRecord()
{
    return table().keepBootRecord();
}

} // namespace quorvello::Procs
