#include "agents/AgentWatcher.h"

#include "agents/Transcripts.h"
#include "host/Host.h"
#include "host/MainBundle.h"
#include "platform/Procs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace quorvello {

namespace {

// A request to stay awake this many seconds old only blocks sleep: it is shown and never counted as work.
constexpr double blockerAge = 21600;
// A process that an agent started within this many microseconds of itself counts as its tool only while busy; one
// started later counts for two hours after its start, and after that while busy.
constexpr std::uint64_t toolGrace = 30'000'000;
constexpr std::uint64_t toolLife = 7'200'000'000;
constexpr double toolBusyWatts = 0.05;

std::uint64_t microseconds(Time time)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count());
}

std::string_view lastComponent(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);
}

bool startsWith(const AgentKind& kind, std::string_view prefix)
{
    return kind.id.starts_with(prefix);
}

struct Root {
    pid_t pid;
    AgentKind kind;
};

// The processes of agents, custom kinds first, each with its kind, in the process list's order.
std::vector<Root> agentProcesses(ProcessPass& processes, const std::vector<AgentKind>& extraKinds)
{
    std::vector<Root> found;
    for (const pid_t pid : processes.pids()) {
        const std::string* path = processes.path(pid);
        if (!path)
            continue;
        const std::string name(lastComponent(*path));
        const auto custom =
            std::ranges::find_if(extraKinds, [&](const AgentKind& kind) { return kind.executables.contains(name); });
        if (custom != extraKinds.end()) {
            found.push_back({pid, *custom});
            continue;
        }
        if (auto kind = AgentWatcher::match(*path, [&] { return processes.arguments(pid); }))
            found.push_back({pid, std::move(*kind)});
    }
    return found;
}

// The agent processes none of whose ancestors is an agent process of the same kind.
std::vector<Root> outermost(const ProcessPass& processes, const std::vector<Root>& agents,
                            const std::unordered_map<pid_t, std::string>& kindOf)
{
    std::vector<Root> roots;
    for (const Root& agent : agents) {
        const bool inner = std::ranges::any_of(processes.ancestors(agent.pid), [&](pid_t up) {
            auto kind = kindOf.find(up);
            return kind != kindOf.end() && kind->second == agent.kind.id;
        });
        if (!inner)
            roots.push_back(agent);
    }
    return roots;
}

// The top process of each tree of the watched apps' processes: those that run in the app's bundle (its outermost
// bundle is the app's id) or whose executable is named by it, in the order of the watch list.
std::vector<Root> watchedRoots(const ProcessPass& processes, const std::vector<WatchedApp>& watched)
{
    std::vector<Root> roots;
    for (const WatchedApp& app : watched) {
        std::vector<pid_t> found;
        std::unordered_set<pid_t> isFound;
        for (const pid_t pid : processes.pids()) {
            const ProcessPass::Process* process = processes.find(pid);
            if (process->path && (process->bundle == app.id || lastComponent(*process->path) == app.id)) {
                found.push_back(pid);
                isFound.insert(pid);
            }
        }
        for (const pid_t pid : found)
            if (!isFound.contains(processes.find(pid)->parent))
                roots.push_back({pid, AgentKind::watched(app)});
    }
    return roots;
}

// Whether a process the root started later runs as its tool: a build, a test run, a command. The root's own kind
// does not count, nor a process started with it or not yet started.
bool toolRuns(const ProcessPass& processes, const Root& root, const std::vector<pid_t>& tree,
              const std::unordered_map<pid_t, std::string>& kindOf, const std::function<double(pid_t)>& wattsOf,
              std::uint64_t now)
{
    const ProcessPass::Process* agent = processes.find(root.pid);
    if (!agent || startsWith(root.kind, AgentKind::watchedPrefix) || startsWith(root.kind, AgentKind::requestPrefix))
        return false;
    const std::uint64_t rootStart = agent->start;
    return std::ranges::any_of(tree.begin() + 1, tree.end(), [&](pid_t pid) {
        const auto kind = kindOf.find(pid);
        const std::uint64_t start = processes.find(pid)->start;
        if ((kind != kindOf.end() && kind->second == root.kind.id) || start <= rootStart || start >= now)
            return false;
        const bool busy = wattsOf(pid) > toolBusyWatts;
        return start - rootStart <= toolGrace ? busy : now - start < toolLife || busy;
    });
}

// The sessions of each kind merged into the first of them, in the order the kinds first appear: power summed, the
// latest activity, a tool when any runs, and a project and detail from the first that has one.
std::vector<AgentSession> merged(std::vector<AgentSession> sessions)
{
    std::vector<AgentSession> bases;
    std::unordered_map<std::string, std::size_t> baseOf;
    for (AgentSession& session : sessions) {
        auto [at, first] = baseOf.try_emplace(session.kind.id, bases.size());
        if (first) {
            bases.push_back(std::move(session));
            continue;
        }
        AgentSession& base = bases[at->second];
        base.watts += session.watts;
        base.toolRunning = base.toolRunning || session.toolRunning;
        base.instances += 1;
        base.lastActive = std::max(base.lastActive, session.lastActive);
        if (!base.project)
            base.project = std::move(session.project);
        if (!base.detail)
            base.detail = std::move(session.detail);
    }
    return bases;
}

} // namespace

AgentWatcher::AgentWatcher(Duration shortest) : shortest_(shortest)
{
    const char* home = std::getenv("HOME");
    home_ = home ? home : "";
}

std::optional<AgentKind> AgentWatcher::match(pid_t pid, const std::string& path)
{
    return match(path, [pid] { return Procs::arguments(pid); });
}

std::optional<AgentKind> AgentWatcher::match(const std::string& path,
                                             const std::function<std::vector<std::string>()>& arguments)
{
    const std::string name(lastComponent(path));
    for (const AgentKind& kind : AgentKind::all())
        if (kind.executables.contains(name))
            return kind;
    if (!AgentKind::isInterpreter(name))
        return std::nullopt;
    const std::vector<std::string> all = arguments();
    std::string joined;
    for (const std::string& argument : std::span(all).first(std::min<std::size_t>(all.size(), 3)))
        joined += (joined.empty() ? "" : " ") + argument;
    for (const AgentKind& kind : AgentKind::all())
        for (const std::string& hint : kind.scriptHints)
            if (joined.find(hint) != std::string::npos)
                return kind;
    return std::nullopt;
}

std::optional<std::string> AgentWatcher::workingDirectoryName(pid_t pid)
{
    const auto folder = Procs::workingDirectory(pid);
    if (!folder || folder->empty() || *folder == "/" || folder->find(".app/") != std::string::npos)
        return std::nullopt;
    if (const char* home = std::getenv("HOME"); home && *folder == home)
        return "~";
    return std::string(lastComponent(*folder));
}

bool AgentWatcher::transcriptsChanged(const AgentKind& kind)
{
    bool changed = false;
    for (const std::string& folder : kind.transcriptDirs) {
        int budget = Transcripts::budget;
        const auto newest = Transcripts::newest(home_ + "/" + folder, Transcripts::depth, budget);
        if (!newest)
            continue;
        if (auto known = transcriptMTime_.find(folder); known != transcriptMTime_.end() && *newest > known->second)
            changed = true;
        transcriptMTime_[folder] = *newest;
    }
    return changed;
}

void AgentWatcher::measure(ProcessPass& processes, const std::vector<pid_t>& treePids, Time now)
{
    std::unordered_map<pid_t, Measured> measured;
    for (const ProcessTable::Usage& usage : processes.usage(treePids)) {
        Measured& process = measured[usage.pid];
        process.start = usage.start;
        process.energy = usage.energy;
        // A counter that went back used nothing; a process met for the first time, or a pid that another process
        // holds now, counts from the next measurement on.
        if (const auto before = measured_.find(usage.pid);
            before != measured_.end() && before->second.start == usage.start)
            process.used = usage.energy - std::min(usage.energy, before->second.energy);
    }
    measuredOver_ = measuredAt_ ? std::chrono::duration<double>(now - *measuredAt_).count() : 0;
    measuredAt_ = now;
    measured_ = std::move(measured);
}

void AgentWatcher::sample(ProcessPass& processes, const std::vector<WatchedApp>& custom, bool requests,
                          const std::vector<AgentKind>& extraKinds)
{
    const Time now = Host::current().clock->now();
    const std::uint64_t nowMicroseconds = microseconds(now);

    // The roots: the outermost agent processes of each kind, the Claude app, the watched apps' top processes.
    const std::vector<Root> agents = agentProcesses(processes, extraKinds);
    std::unordered_map<pid_t, std::string> kindOf;
    for (const Root& agent : agents)
        kindOf.emplace(agent.pid, agent.kind.id);
    std::vector<Root> roots = outermost(processes, agents, kindOf);
    for (const RunningApps::App& app : Host::current().runningApps->list())
        if (app.bundleId == AgentKind::claudeAppBundleId) {
            roots.push_back({app.pid, AgentKind::claudeApp()});
            break;
        }
    std::ranges::move(watchedRoots(processes, custom), std::back_inserter(roots));

    // Every row with transcript folders is looked at, running or not, so that the records follow the folders.
    std::unordered_set<std::string> wrote;
    for (const AgentKind& kind : AgentKind::all())
        if (!kind.transcriptDirs.empty() && transcriptsChanged(kind))
            wrote.insert(kind.id);

    std::vector<std::vector<pid_t>> trees;
    std::vector<pid_t> treePids;
    std::unordered_set<pid_t> inTrees;
    for (const Root& root : roots) {
        trees.push_back(processes.tree(root.pid));
        for (const pid_t pid : trees.back())
            if (inTrees.insert(pid).second)
                treePids.push_back(pid);
    }
    const bool measures = !measuredAt_ || now - *measuredAt_ >= shortest_;
    if (measures)
        measure(processes, treePids, now);
    // The energy a tree process used over the latest measurement, when it is still the process measured.
    const auto usedBy = [&](pid_t pid) -> std::uint64_t {
        const auto found = measured_.find(pid);
        const ProcessPass::Process* process = processes.find(pid);
        return found != measured_.end() && process && found->second.start == process->start ? found->second.used : 0;
    };
    const auto wattsOf = [&](std::uint64_t nanojoules) {
        return measuredOver_ > 0 ? static_cast<double>(nanojoules) / 1e9 / measuredOver_ : 0.0;
    };

    std::vector<AgentSession> found;
    std::set<pid_t> protectedPids;
    const auto protect = [&](pid_t pid) {
        protectedPids.insert(pid);
        for (const pid_t up : processes.ancestors(pid))
            protectedPids.insert(up);
    };
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const Root& root = roots[i];
        const std::vector<pid_t>& tree = trees[i];
        protectedPids.insert(tree.begin(), tree.end());
        protect(root.pid);
        std::uint64_t total = 0;
        for (const pid_t pid : tree)
            total += usedBy(pid);
        const auto before = std::ranges::find_if(sessions_, [&](const AgentSession& session) {
            return session.pid == root.pid && session.kind == root.kind;
        });
        const bool known = before != sessions_.end();
        AgentSession session;
        session.pid = root.pid;
        session.kind = root.kind;
        session.project = known && before->project ? before->project : workingDirectoryName(root.pid);
        session.watts = wattsOf(total);
        session.toolRunning = toolRuns(processes, root, tree, kindOf,
                                       [&](pid_t pid) { return wattsOf(usedBy(pid)); }, nowMicroseconds);
        // The power of a measurement counts as work once, in the sample that measured it.
        const bool busy = measures && root.kind.idleWatts < session.watts;
        const bool active = busy || wrote.contains(root.kind.id) || session.toolRunning;
        session.lastActive = active ? now : known ? before->lastActive : Time::min();
        found.push_back(std::move(session));
    }

    // Requests to stay awake, but this app's own and those of processes already protected: young ones are
    // sessions while they count, those six hours old or older blockers.
    std::vector<SleepBlocker> blockers;
    std::set<std::string> seen;
    for (SleepBlocker request : sleepRequests()) {
        if (request.pid == ::getpid() || protectedPids.contains(request.pid))
            continue;
        const std::string key = std::to_string(request.pid) + "|" + request.name;
        seen.insert(key);
        if (request.sinceUnknown) {
            request.since = requestFirstSeen_.try_emplace(key, now).first->second;
            request.sinceUnknown = false;
        }
        if (secondsBetween(request.since, now) >= blockerAge) {
            blockers.push_back(std::move(request));
        } else if (requests) {
            AgentSession session;
            session.pid = request.pid;
            session.kind = AgentKind::requester(request.process);
            session.lastActive = now;
            session.detail = request.name;
            found.push_back(std::move(session));
            protect(request.pid);
        }
    }
    std::ranges::stable_sort(blockers, std::less{}, &SleepBlocker::since);
    blockers_ = std::move(blockers);
    std::erase_if(requestFirstSeen_, [&](const auto& entry) { return !seen.contains(entry.first); });

    sessions_ = merged(std::move(found));
    std::ranges::stable_sort(sessions_, std::greater{}, &AgentSession::lastActive);
    protectedBundles_.clear();
    for (const pid_t pid : protectedPids)
        if (const ProcessPass::Process* process = processes.find(pid); process && process->bundle)
            protectedBundles_.insert(*process->bundle);
    protectedPids_ = std::move(protectedPids);
}

} // namespace quorvello
