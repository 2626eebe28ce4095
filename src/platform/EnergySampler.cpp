/*
 * Turns running energy and CPU counters into average rates per app. Each sample() compares the
 * pass's counters with those kept from the call before, adds the differences up by app, then keeps
 * the new counters for the next call. Names are looked up through describe(), which remembers them
 * between calls.
 */
#include "platform/EnergySampler.h"

#include "host/Host.h"

#include <algorithm>

namespace quorvello {

namespace {

// Samples closer together than this say nothing.
constexpr double minimumInterval = 0.2;
// A rate of this many watts or more from one process is a bogus reading.
constexpr double implausibleWatts = 500;

// The entry's key: the outermost bundle for a process inside one, else the executable's name.
std::string appId(const ProcessPass::Process& process)
{
    if (process.bundle)
        return *process.bundle;
    // "/usr/bin/clang" gives "clang"; a path without a slash is kept whole, as npos + 1 wraps to
    // 0.
    return process.path->substr(process.path->rfind('/') + 1);
}

} // namespace

std::vector<AppUsage> EnergySampler::sample(ProcessPass& processes)
{
    const Time now = Host::current().clock->now();
    // Zero on the first call, which the interval check below turns into an empty result.
    const double dt = lastTime_ ? std::chrono::duration<double>(now - *lastTime_).count() : 0;
    const std::vector<pid_t>& pids = processes.pids();

    std::unordered_map<pid_t, Counters> counters;
    counters.reserve(pids.size());
    std::vector<AppUsage> apps;
    std::unordered_map<std::string, std::size_t> appAt;
    for (const ProcessTable::Usage& usage : processes.usage(pids)) {
        // Recorded before any of the skips, so a process left out this time still has a reference
        // next time.
        counters[usage.pid] = {usage.start, usage.energy, usage.cpu};
        if (dt <= minimumInterval)
            continue;
        const auto before = last_.find(usage.pid);
        if (before == last_.end() || before->second.start != usage.start)
            continue;
        const Counters& previous = before->second;
        // The counters are unsigned: a smaller new value would wrap to a huge difference.
        if (usage.energy < previous.energy || usage.cpu < previous.cpu)
            continue;
        // A counter that grew by 6,000,000,000 over 2 seconds gives 3 watts.
        const double watts = static_cast<double>(usage.energy - previous.energy) / 1e9 / dt;
        if (watts >= implausibleWatts)
            continue;
        const ProcessPass::Process* process = processes.find(usage.pid);
        if (!process || !process->path)
            continue;

        std::string id = appId(*process);
        auto [at, isNew] = appAt.try_emplace(id, apps.size());
        if (isNew) {
            const AppBundle::Names& names = describe(id);
            apps.push_back({.id = std::move(id),
                            .name = names.name,
                            .bundleID = names.identifier,
                            .pids = {},
                            .system = AppUsage::isSystemPath(*process->path)});
        }
        // Found by index, since a pointer into apps would dangle once the vector grows.
        AppUsage& app = apps[at->second];
        app.watts += watts;
        app.cores += static_cast<double>(usage.cpu - previous.cpu) / 1e9 / dt;
        app.pids.push_back(usage.pid);
    }
    // Replacing the whole map also drops the processes that have ended.
    last_ = std::move(counters);
    lastTime_ = now;

    std::ranges::stable_sort(apps, std::ranges::greater{}, &AppUsage::watts);
    return apps;
}

const AppBundle::Names& EnergySampler::describe(const std::string& id)
{
    if (auto known = meta_.find(id); known != meta_.end())
        return known->second;
    // An id without the .app ending serves as its own display name and has no bundle identifier.
    AppBundle::Names names = id.ends_with(".app") ? AppBundle::names(id) : AppBundle::Names{id, std::nullopt};
    return meta_.emplace(id, std::move(names)).first->second;
}

} // namespace quorvello
