#include "engine/Engine.h"

#include "core/Text.h"
#include "host/Host.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace quorvello {

namespace {

// The watch candidates offer at most this many apps that are not watched yet.
constexpr std::size_t offeredApps = 8;
// The energy position of an app missing from the energy list: after all of them.
constexpr std::size_t withoutEnergy = 999;

} // namespace

void Engine::setKeepsAwake(const std::string& kind, bool keeps)
{
    Config next = config.get();
    std::erase(next.trackOnly, kind);
    if (!keeps)
        next.trackOnly.push_back(kind);
    apply(std::move(next), true);
}

void Engine::toggleTrackOnly(const std::string& kind)
{
    Config next = config.get();
    if (const auto first = std::ranges::find(next.trackOnly, kind); first != next.trackOnly.end())
        next.trackOnly.erase(first);
    else
        next.trackOnly.push_back(kind);
    apply(std::move(next), true);
}

void Engine::addWatched(const WatchedApp& app)
{
    if (std::ranges::find(config->watchedApps, app) != config->watchedApps.end())
        return;
    Config next = config.get();
    next.watchedApps.push_back(app);
    apply(std::move(next), true);
}

void Engine::removeWatched(const WatchedApp& app)
{
    Config next = config.get();
    std::erase(next.watchedApps, app);
    apply(std::move(next), true);
}

// The regular apps (with a Dock icon and menus) other than this one, by their bundle's path, in the order of the
// energy list and else in the order they registered. Two running copies of one bundle are offered twice.
std::vector<WatchedApp> Engine::addableApps() const
{
    std::unordered_set<std::string_view> watched;
    for (const WatchedApp& app : config->watchedApps)
        watched.insert(app.id);
    const auto own = Host::current().mainBundle->bundleIdentifier();
    const auto positionOf = [&](const std::string& id) {
        const auto& usage = apps.get();
        const auto found = std::ranges::find(usage, id, &AppUsage::id);
        return found == usage.end() ? withoutEnergy : static_cast<std::size_t>(found - usage.begin());
    };

    std::vector<std::pair<std::size_t, WatchedApp>> offered;
    for (const RunningApps::App& running : Host::current().runningApps->list()) {
        if (running.policy != RunningApps::ActivationPolicy::regular || running.bundleId == own
            || !running.bundlePath || watched.contains(*running.bundlePath))
            continue;
        WatchedApp app{*running.bundlePath,
                       running.name.value_or(std::string(Text::lastPathComponent(*running.bundlePath)))};
        offered.emplace_back(positionOf(app.id), std::move(app));
    }
    std::ranges::stable_sort(offered, std::less{}, &std::pair<std::size_t, WatchedApp>::first);

    std::vector<WatchedApp> addable;
    for (auto& [position, app] : offered)
        addable.push_back(std::move(app));
    return addable;
}

std::vector<Engine::WatchCandidate> Engine::watchCandidates() const
{
    std::vector<WatchCandidate> candidates;
    for (const WatchedApp& app : config->watchedApps)
        candidates.push_back({app, true});
    auto addable = addableApps();
    addable.resize(std::min(addable.size(), offeredApps));
    for (WatchedApp& app : addable)
        candidates.push_back({std::move(app), false});
    return candidates;
}

} // namespace quorvello
