/*
 * Answers process queries from /proc and works out each process's energy use. Stat records and
 * executable links are read through files_, which a listing trims and a watch is built on too; the
 * other queries go straight to ProcFs.
 */
#include "hostlinux/LinuxServices.h"

#include "host/ProcFs.h"
#include "host/ProcessWatch.h"
#include "machine/StateCache.h"

#include <limits>

namespace quorvello {

namespace {

// CPU nanoseconds at W watts are W × that many nanojoules; a figure past the counter's range stays at its end.
std::uint64_t estimatedEnergy(std::uint64_t cpu, double wattsPerCore)
{
    // This is 2 to the 64th, one past the largest counter value and exact as a double. Converting
    // a double that large to uint64_t is undefined, so the comparison has to come before the cast.
    // For example, 2,000,000,000 ns at 2.5 W gives 5,000,000,000 nJ, which is 5 J.
    constexpr double counterEnd = 0x1p64;
    const double nanojoules = static_cast<double>(cpu) * wattsPerCore;
    return nanojoules < counterEnd ? static_cast<std::uint64_t>(nanojoules) : std::numeric_limits<std::uint64_t>::max();
}

} // namespace

std::vector<pid_t> LinuxProcessTable::pids()
{
    std::vector<pid_t> found;
    // Going through listing() means that asking for pids alone also trims the kept files.
    for (const Entry& entry : listing())
        found.push_back(entry.pid);
    return found;
}

std::vector<ProcessTable::Entry> LinuxProcessTable::listing()
{
    auto found = ProcFs::listing();
    files_.keepOnly(found);
    return found;
}

std::uint64_t LinuxProcessTable::tableMark()
{
    return ProcFs::tableMark();
}

std::optional<ProcessTable::Info> LinuxProcessTable::info(pid_t pid)
{
    auto record = files_.stat(pid);
    return record ? ProcFs::infoFrom(pid, std::move(*record)) : std::nullopt;
}

std::optional<std::string> LinuxProcessTable::path(pid_t pid)
{
    const auto target = files_.executable(pid);
    return target ? std::optional(ProcFs::linkedPath(*target)) : std::nullopt;
}

std::vector<std::string> LinuxProcessTable::arguments(pid_t pid)
{
    return ProcFs::arguments(pid);
}

std::optional<std::string> LinuxProcessTable::workingDirectory(pid_t pid)
{
    return ProcFs::workingDirectory(pid);
}

// The result can be shorter than pids, because a process whose times can't be had is left out.
// Match entries by pid, not by position.
std::vector<ProcessTable::Usage> LinuxProcessTable::usage(std::span<const pid_t> pids)
{
    // One state serves the whole batch, so all its estimates use the same watts.
    const auto machine = StateCache::current();
    const double wattsPerCore = machine ? machine->wattsPerCore() : MachineState::defaultWattsPerCore;
    std::vector<Usage> found;
    found.reserve(pids.size());
    for (const pid_t pid : pids) {
        auto record = files_.stat(pid);
        const auto times = record ? ProcFs::timesFrom(std::move(*record)) : std::nullopt;
        if (!times)
            continue;
        // The start time tells a process from an earlier one that had the same pid.
        const auto counter = machine ? machine->energyCounter(pid, times->start) : std::nullopt;
        const auto estimate = estimatedEnergy(times->cpu, wattsPerCore);
        // A counter of 0 still wins; only a missing one falls back to the estimate.
        found.push_back({pid, times->start, times->cpu, counter.value_or(estimate), times->image});
    }
    return found;
}

Time LinuxProcessTable::bootTime()
{
    return ProcFs::bootTime();
}

std::string LinuxProcessTable::bootRecordUnkept()
{
    return ProcFs::bootRecordUnkept();
}

std::string LinuxProcessTable::keepBootRecord()
{
    return ProcFs::keepBootRecord();
}

std::unique_ptr<ProcessTable::Watch> LinuxProcessTable::watch()
{
    return std::make_unique<ProcessWatch>(files_, clock_);
}

} // namespace quorvello
