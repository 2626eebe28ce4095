// Choosing the processes to pause and slow while the lid is closed, and those never to touch.
#include "engine/Engine.h"

#include "agents/AgentKind.h"
#include "host/Host.h"
#include "host/MainBundle.h"
#include "platform/BuildTools.h"
#include "platform/Procs.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace quorvello {

namespace {

constexpr std::string_view xcode = "com.apple.dt.Xcode";
constexpr std::string_view simulatorApp = "com.apple.iphonesimulator";

// A bundle's folder with every symbolic link on the way resolved, as the kernel names the executables inside it;
// as given when that cannot be done.
std::string linksResolved(const std::string& path)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// The apps that stay running whatever the rules say: Xcode and the Simulator while an agent drives Xcode, the
// Simulator while tests run.
std::set<std::string_view> keptRunning(const BackgroundWork::Found& found)
{
    if (found.agentUsesXcode)
        return {xcode, simulatorApp};
    if (found.testsRunning)
        return {simulatorApp};
    return {};
}

// One pass's readings of the processes' parents.
struct Family {
    std::unordered_map<pid_t, pid_t> parent;
    std::unordered_map<pid_t, std::vector<pid_t>> children;

    explicit Family(const std::vector<pid_t>& all)
    {
        for (const pid_t pid : all)
            if (const auto info = Procs::info(pid)) {
                parent.emplace(pid, info->parent);
                children[info->parent].push_back(pid);
            }
    }
};

} // namespace

std::set<pid_t> Engine::protectedPidSet(const std::vector<pid_t>& allPids) const
{
    std::set<pid_t> found = watcher.protectedPids();
    std::vector<pid_t> holders;
    for (const Hold& hold : holds.get())
        if (hold.pid)
            holders.push_back(*hold.pid);
    if (holders.empty())
        return found;

    const Family family(allPids);
    std::unordered_set<pid_t> walked;
    for (const pid_t holder : holders) {
        // The whole tree below the hold's process, also where an agent's sampling protected part of it already.
        std::vector<pid_t> pending = {holder};
        while (!pending.empty()) {
            const pid_t pid = pending.back();
            pending.pop_back();
            if (!walked.insert(pid).second)
                continue;
            found.insert(pid);
            if (const auto below = family.children.find(pid); below != family.children.end())
                pending.insert(pending.end(), below->second.begin(), below->second.end());
        }
        // Its ancestors above the first process. Parents read from a table that changes while it is read can make
        // a loop, which ends at the first process met twice.
        std::unordered_set<pid_t> met = {holder};
        for (auto up = family.parent.find(holder); up != family.parent.end() && up->second > 1;
             up = family.parent.find(up->second)) {
            if (!met.insert(up->second).second)
                break;
            found.insert(up->second);
        }
    }
    return found;
}

std::map<pid_t, Engine::ClosedTarget> Engine::closedTargets(Preset preset, const std::set<std::string>& skip)
{
    const pid_t own = ::getpid();
    const std::vector<pid_t> all = Procs::allPids();
    const std::set<pid_t> protectedPids = protectedPidSet(all);
    std::set<std::string> protectedBundles = watcher.protectedBundles();
    for (const pid_t pid : protectedPids)
        if (const auto path = Procs::path(pid))
            if (auto bundle = outermostBundle(*path))
                protectedBundles.insert(std::move(*bundle));
    const auto running = Host::current().runningApps->list();
    std::set<std::string> regularApps;
    for (const RunningApps::App& app : running)
        if (app.policy == RunningApps::ActivationPolicy::regular && app.bundlePath)
            regularApps.insert(linksResolved(*app.bundlePath));

    background = preset == Preset::speed ? BackgroundWork::Found{} : BackgroundWork::scan(all);
    const BackgroundWork::Found& found = background.get();
    const auto keep = keptRunning(found);
    const auto runs = [&](std::string_view stage) { return !skip.contains(std::string(stage)); };
    const auto mayTouch = [&](pid_t pid) { return pid >= 2 && pid != own && !protectedPids.contains(pid); };

    std::map<pid_t, ClosedTarget> targets;
    const auto target = [&](pid_t pid, AppRule rule, std::string path, std::optional<std::string> bundle = {}) {
        if (const auto start = Procs::startTime(pid))
            targets[pid] = {rule, *start, std::move(path), std::move(bundle)};
    };

    if (runs("apps")) {
        std::map<std::string, AppRule> byBundle;
        // The Simulator app lies inside Xcode's bundle: kept running, it is no process of Xcode's.
        std::vector<std::string> keptInside;
        for (const RunningApps::App& app : running) {
            if (app.policy != RunningApps::ActivationPolicy::regular || !app.bundlePath)
                continue;
            std::string path = linksResolved(*app.bundlePath);
            if (app.bundleId && keep.contains(*app.bundleId)) {
                keptInside.push_back(path + "/");
                continue;
            }
            if (app.pid == own || app.bundleId == AgentKind::claudeAppBundleId || app.bundleId == MainBundle::identifier
                || protectedBundles.contains(path) || isSystemApp(path))
                continue;
            if (const AppRule r = rule(app.bundleId, preset, app.name.value_or("")); r != AppRule::leave)
                byBundle[std::move(path)] = r;
        }
        const auto kept = [&](const std::string& path) {
            return std::ranges::any_of(keptInside, [&](const std::string& folder) { return path.starts_with(folder); });
        };
        // Every process inside a targeted app's bundle shares its rule: its services, renderers and helpers.
        if (!byBundle.empty())
            for (const pid_t pid : all) {
                auto path = mayTouch(pid) ? Procs::path(pid) : std::nullopt;
                auto bundle = path ? outermostBundle(*path) : std::nullopt;
                const auto app = bundle ? byBundle.find(*bundle) : byBundle.end();
                if (app != byBundle.end() && !kept(*path))
                    target(pid, app->second, std::move(*path), std::move(bundle));
            }
    }

    // Only the build tools of the agents' own trees: the agents keep their speed, their compilers run behind.
    if (config->slowBuildsWhileClosed && runs("builds"))
        for (const pid_t pid : protectedPids) {
            auto path = pid == own ? std::nullopt : Procs::path(pid);
            if (path && BuildTools::names().contains(std::filesystem::path(*path).filename().string()))
                target(pid, AppRule::slow, std::move(*path));
        }

    if (preset == Preset::speed)
        return targets;

    if (config->pauseSimulators && !found.testsRunning && !found.agentUsesXcode && runs("simulators")) {
        // Simulators that the session shuts down are not paused; their previews still are.
        std::vector<pid_t> candidates = config->shutDownSimulators ? std::vector<pid_t>{} : found.simulators;
        candidates.insert(candidates.end(), found.previews.begin(), found.previews.end());
        for (const pid_t pid : candidates)
            if (auto path = mayTouch(pid) ? Procs::path(pid) : std::nullopt)
                target(pid, AppRule::pause, std::move(*path));
    }

    // A holder of the speakers inside a running app is left to that app's rule.
    if (config->pauseBackgroundAudio && runs("audio"))
        for (const auto& [pid, name] : found.audio) {
            auto path = mayTouch(pid) ? Procs::path(pid) : std::nullopt;
            if (!path || AppUsage::isSystemPath(*path))
                continue;
            if (const auto bundle = outermostBundle(*path); bundle && regularApps.contains(*bundle))
                continue;
            target(pid, AppRule::pause, std::move(*path));
        }
    return targets;
}

} // namespace quorvello
