#pragma once

#include "hostlinux/LinuxServices.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace quorvello::testing {

// The processes of this system as /proc shows them, but only those the test lists: other people's processes on this
// computer stay out of the test, and nothing the program picks from them can be one the test did not start. A test
// may give a process an energy counter of its own (in nanojoules), which then replaces the estimate, and change what
// a reading of a process's information gives, as a process replaced since the last reading would.
class OwnProcesses final : public ProcessTable {
public:
    std::vector<pid_t> mine;
    std::map<pid_t, std::uint64_t> energy;
    std::function<void(Info&)> onInfo;

    std::vector<pid_t> pids() override { return mine; }
    std::vector<Entry> listing() override
    {
        std::vector<Entry> found = real_.listing();
        std::erase_if(found, [&](const Entry& entry) { return std::ranges::find(mine, entry.pid) == mine.end(); });
        return found;
    }
    std::optional<Info> info(pid_t pid) override
    {
        auto found = real_.info(pid);
        if (found && onInfo)
            onInfo(*found);
        return found;
    }
    std::optional<std::string> path(pid_t pid) override { return real_.path(pid); }
    std::vector<std::string> arguments(pid_t pid) override { return real_.arguments(pid); }
    std::optional<std::string> workingDirectory(pid_t pid) override { return real_.workingDirectory(pid); }
    std::vector<Usage> usage(std::span<const pid_t> pids) override
    {
        auto found = real_.usage(pids);
        for (Usage& each : found)
            if (const auto set = energy.find(each.pid); set != energy.end())
                each.energy = set->second;
        return found;
    }
    Time bootTime() override { return real_.bootTime(); }

private:
    LinuxProcessTable real_;
};

} // namespace quorvello::testing
