// Choosing the processes to pause and slow while the lid is closed, and those never to touch.
#include "engine/Engine.h"

#include "agents/AgentKind.h"
#include "host/Host.h"
#include "host/MainBundle.h"
#include "platform/BuildTools.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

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

} // namespace

std::set<pid_t> Engine::protectedPidSet(const ProcessPass& processes) const
{
    std::set<pid_t> found = watcher.protectedPids();
    for (const Hold& hold : holds.get())
        if (hold.pid) {
            // The whole tree below the hold's process, also where an agent's sampling protected part of it already,
            // and its ancestors above the first process.
            const auto tree = processes.tree(*hold.pid);
            const auto ancestors = processes.ancestors(*hold.pid);
            found.insert(tree.begin(), tree.end());
            found.insert(ancestors.begin(), ancestors.end());
        }
    return found;
}

std::map<pid_t, Engine::ClosedTarget> Engine::closedTargets(Preset preset, const std::set<std::string>& skip)
{
    const pid_t own = ::getpid();
    ProcessPass& processes = this->processes();
    const std::set<pid_t> protectedPids = protectedPidSet(processes);
    std::set<std::string> protectedBundles = watcher.protectedBundles();
    for (const pid_t pid : protectedPids)
        if (const ProcessPass::Process* process = processes.find(pid); process && process->bundle)
            protectedBundles.insert(*process->bundle);
    // The executable's path of a process that may be touched.
    const auto pathOf = [&](pid_t pid) -> std::optional<std::string> {
        const bool mayTouch = pid >= 2 && pid != own && !protectedPids.contains(pid);
        const std::string* path = mayTouch ? processes.path(pid) : nullptr;
        return path ? std::optional(*path) : std::nullopt;
    };
    const auto running = Host::current().runningApps->list();
    std::set<std::string> regularApps;
    for (const RunningApps::App& app : running)
        if (app.policy == RunningApps::ActivationPolicy::regular && app.bundlePath)
            regularApps.insert(linksResolved(*app.bundlePath));

    background = preset == Preset::speed ? BackgroundWork::Found{} : BackgroundWork::scan(processes);
    const BackgroundWork::Found& found = background.get();
    const auto keep = keptRunning(found);
    const auto runs = [&](std::string_view stage) { return !skip.contains(std::string(stage)); };

    std::map<pid_t, ClosedTarget> targets;
    const auto target = [&](pid_t pid, AppRule rule, std::string path, std::optional<std::string> bundle = {}) {
        targets[pid] = {rule, processes.find(pid)->start, std::move(path), std::move(bundle)};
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
            for (const pid_t pid : processes.pids()) {
                const ProcessPass::Process& process = *processes.find(pid);
                const auto app = process.bundle ? byBundle.find(*process.bundle) : byBundle.end();
                if (app != byBundle.end() && pathOf(pid) && !kept(*process.path))
                    target(pid, app->second, *process.path, process.bundle);
            }
    }

    // Only the build tools of the agents' own trees: the agents keep their speed, their compilers run behind.
    if (config->slowBuildsWhileClosed && runs("builds"))
        for (const pid_t pid : protectedPids) {
            const std::string* path = pid == own ? nullptr : processes.path(pid);
            if (path && BuildTools::names().contains(std::filesystem::path(*path).filename().string()))
                target(pid, AppRule::slow, *path);
        }

    if (preset == Preset::speed)
        return targets;

    if (config->pauseSimulators && !found.testsRunning && !found.agentUsesXcode && runs("simulators")) {
        // Simulators that the session shuts down are not paused; their previews still are.
        std::vector<pid_t> candidates = config->shutDownSimulators ? std::vector<pid_t>{} : found.simulators;
        candidates.insert(candidates.end(), found.previews.begin(), found.previews.end());
        for (const pid_t pid : candidates)
            if (auto path = pathOf(pid))
                target(pid, AppRule::pause, std::move(*path));
    }

    // A holder of the speakers inside a running app is left to that app's rule.
    if (config->pauseBackgroundAudio && runs("audio"))
        for (const auto& [pid, name] : found.audio) {
            auto path = pathOf(pid);
            if (!path || AppUsage::isSystemPath(*path))
                continue;
            if (const auto bundle = outermostBundle(*path); bundle && regularApps.contains(*bundle))
                continue;
            target(pid, AppRule::pause, std::move(*path));
        }
    return targets;
}

} // namespace quorvello
