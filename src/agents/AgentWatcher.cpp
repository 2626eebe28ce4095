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

// One pass over the processes' executable paths, read afresh by every scan, so that a program started, ended or
// replaced through exec() shows at once. A process's parent and start time, a dearer read, are read when first asked
// for, and every process's only when a tree is asked for: a scan that finds nothing to follow reads only the paths.
class ProcessScan {
public:
    ProcessScan() : pids_(Procs::allPids())
    {
        for (const pid_t pid : pids_)
            if (auto path = Procs::path(pid); path && !path->empty())
                paths_.emplace(pid, std::move(*path));
    }

    const std::vector<pid_t>& pids() const { return pids_; }
    const std::string* path(pid_t pid) const
    {
        auto found = paths_.find(pid);
        return found == paths_.end() ? nullptr : &found->second;
    }
    std::optional<pid_t> parent(pid_t pid) const
    {
        const Procs::Info* found = info(pid);
        return found ? std::optional(found->parent) : std::nullopt;
    }
    std::optional<std::uint64_t> start(pid_t pid) const
    {
        const Procs::Info* found = info(pid);
        return found ? std::optional(found->start) : std::nullopt;
    }
    // Its parent, the parent's parent and so on while the pid is 2 or more: the kernel's processes and the first
    // process are never among them. A loop of parents, which pids reused between two reads could make, ends it.
    std::vector<pid_t> ancestors(pid_t pid) const
    {
        std::vector<pid_t> found;
        std::unordered_set<pid_t> met = {pid};
        for (auto up = parent(pid); up && *up >= 2 && met.insert(*up).second; up = parent(*up))
            found.push_back(*up);
        return found;
    }
    // The process and its descendants, depth first in the process list's order.
    std::vector<pid_t> tree(pid_t root) const
    {
        const auto& children = childrenOf();
        std::vector<pid_t> found;
        std::unordered_set<pid_t> met;
        std::vector<pid_t> pending = {root};
        while (!pending.empty()) {
            const pid_t pid = pending.back();
            pending.pop_back();
            if (!met.insert(pid).second)
                continue;
            found.push_back(pid);
            if (auto below = children.find(pid); below != children.end())
                pending.insert(pending.end(), below->second.rbegin(), below->second.rend());
        }
        return found;
    }

private:
    // Nothing when the process is gone or cannot be read; read once per scan.
    const Procs::Info* info(pid_t pid) const
    {
        auto [at, added] = info_.try_emplace(pid);
        if (added)
            at->second = Procs::info(pid);
        return at->second ? &*at->second : nullptr;
    }
    // Each process's children in the process list's order.
    const std::unordered_map<pid_t, std::vector<pid_t>>& childrenOf() const
    {
        if (!children_) {
            children_.emplace();
            for (const pid_t pid : pids_)
                if (const Procs::Info* found = info(pid))
                    (*children_)[found->parent].push_back(pid);
        }
        return *children_;
    }

    std::vector<pid_t> pids_;
    std::unordered_map<pid_t, std::string> paths_;
    mutable std::unordered_map<pid_t, std::optional<Procs::Info>> info_;
    mutable std::optional<std::unordered_map<pid_t, std::vector<pid_t>>> children_;
};

struct Root {
    pid_t pid;
    AgentKind kind;
};

// The processes of agents, custom kinds first, each with its kind, in the process list's order.
std::vector<Root> agentProcesses(const ProcessScan& scan, const std::vector<AgentKind>& extraKinds)
{
    std::vector<Root> found;
    for (const pid_t pid : scan.pids()) {
        const std::string* path = scan.path(pid);
        if (!path)
            continue;
        const std::string name(lastComponent(*path));
        const auto custom =
            std::ranges::find_if(extraKinds, [&](const AgentKind& kind) { return kind.executables.contains(name); });
        if (auto kind = custom != extraKinds.end() ? std::optional(*custom) : AgentWatcher::match(pid, *path))
            found.push_back({pid, std::move(*kind)});
    }
    return found;
}

// The agent processes none of whose ancestors is an agent process of the same kind.
std::vector<Root> outermost(const ProcessScan& scan, const std::vector<Root>& agents,
                            const std::unordered_map<pid_t, std::string>& kindOf)
{
    std::vector<Root> roots;
    for (const Root& agent : agents) {
        const bool inner = std::ranges::any_of(scan.ancestors(agent.pid), [&](pid_t up) {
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
std::vector<Root> watchedRoots(const ProcessScan& scan, const std::vector<WatchedApp>& watched)
{
    std::vector<Root> roots;
    if (watched.empty())
        return roots;
    std::unordered_map<pid_t, std::optional<std::string>> bundles;
    for (const pid_t pid : scan.pids())
        if (const std::string* path = scan.path(pid))
            bundles.emplace(pid, outermostBundle(*path));
    for (const WatchedApp& app : watched) {
        std::vector<pid_t> processes;
        std::unordered_set<pid_t> isProcess;
        for (const pid_t pid : scan.pids()) {
            const std::string* path = scan.path(pid);
            if (path && (bundles.at(pid) == app.id || lastComponent(*path) == app.id)) {
                processes.push_back(pid);
                isProcess.insert(pid);
            }
        }
        for (const pid_t pid : processes)
            if (const auto parent = scan.parent(pid); !parent || !isProcess.contains(*parent))
                roots.push_back({pid, AgentKind::watched(app)});
    }
    return roots;
}

// Whether a process the root started later runs as its tool: a build, a test run, a command. The root's own kind
// does not count, nor a process started with it or not yet started.
bool toolRuns(const ProcessScan& scan, const Root& root, const std::vector<pid_t>& tree,
              const std::unordered_map<pid_t, std::string>& kindOf, const std::unordered_map<pid_t, double>& watts,
              std::uint64_t now)
{
    const auto rootStart = scan.start(root.pid);
    if (!rootStart || startsWith(root.kind, AgentKind::watchedPrefix)
        || startsWith(root.kind, AgentKind::requestPrefix))
        return false;
    return std::ranges::any_of(tree.begin() + 1, tree.end(), [&](pid_t pid) {
        const auto kind = kindOf.find(pid);
        const auto start = scan.start(pid);
        if ((kind != kindOf.end() && kind->second == root.kind.id) || !start || *start <= *rootStart || *start >= now)
            return false;
        const auto used = watts.find(pid);
        const bool busy = used != watts.end() && used->second > toolBusyWatts;
        return *start - *rootStart <= toolGrace ? busy : now - *start < toolLife || busy;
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

AgentWatcher::AgentWatcher()
{
    const char* home = std::getenv("HOME");
    home_ = home ? home : "";
}

std::optional<AgentKind> AgentWatcher::match(pid_t pid, const std::string& path)
{
    const std::string name(lastComponent(path));
    for (const AgentKind& kind : AgentKind::all())
        if (kind.executables.contains(name))
            return kind;
    if (!AgentKind::isInterpreter(name))
        return std::nullopt;
    std::vector<std::string> arguments = Procs::arguments(pid);
    arguments.resize(std::min<std::size_t>(arguments.size(), 3));
    std::string joined;
    for (const std::string& argument : arguments)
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

void AgentWatcher::sample(const std::vector<WatchedApp>& custom, bool requests,
                          const std::vector<AgentKind>& extraKinds)
{
    const Time now = Host::current().clock->now();
    const std::optional<Time> previous = std::exchange(lastSample_, now);
    const double dt = previous ? std::chrono::duration<double>(now - *previous).count() : 0;
    const std::uint64_t nowMicroseconds = microseconds(now);

    // The roots: the outermost agent processes of each kind, the Claude app, the watched apps' top processes.
    const ProcessScan scan;
    const std::vector<Root> agents = agentProcesses(scan, extraKinds);
    std::unordered_map<pid_t, std::string> kindOf;
    for (const Root& agent : agents)
        kindOf.emplace(agent.pid, agent.kind.id);
    std::vector<Root> roots = outermost(scan, agents, kindOf);
    for (const RunningApps::App& app : Host::current().runningApps->list())
        if (app.bundleId == AgentKind::claudeAppBundleId) {
            roots.push_back({app.pid, AgentKind::claudeApp()});
            break;
        }
    std::ranges::move(watchedRoots(scan, custom), std::back_inserter(roots));

    // Every row with transcript folders is looked at, running or not, so that the records follow the folders.
    std::unordered_set<std::string> wrote;
    for (const AgentKind& kind : AgentKind::all())
        if (!kind.transcriptDirs.empty() && transcriptsChanged(kind))
            wrote.insert(kind.id);

    // The energy each tree process used since the previous sample: the difference from the same process's counter
    // (a counter that went back used nothing), or the whole counter of a process born since then. A pid now held by
    // another process than at the previous sample is a process met for the first time.
    std::vector<std::vector<pid_t>> trees;
    std::vector<pid_t> treePids;
    std::unordered_set<pid_t> inTrees;
    for (const Root& root : roots) {
        trees.push_back(scan.tree(root.pid));
        for (const pid_t pid : trees.back())
            if (inTrees.insert(pid).second)
                treePids.push_back(pid);
    }
    std::unordered_map<pid_t, Counter> counters;
    std::unordered_map<pid_t, std::uint64_t> used;
    for (const Procs::Usage& usage : Procs::usage(treePids)) {
        counters[usage.pid] = {usage.start, usage.energy};
        const auto before = lastTreeEnergy_.find(usage.pid);
        if (before != lastTreeEnergy_.end() && before->second.start == usage.start)
            used[usage.pid] = usage.energy - std::min(usage.energy, before->second.energy);
        else if (previous && usage.start >= microseconds(*previous))
            used[usage.pid] = usage.energy;
    }
    const auto wattsOf = [&](std::uint64_t nanojoules) {
        return previous && dt > 0 ? static_cast<double>(nanojoules) / 1e9 / dt : 0.0;
    };
    std::unordered_map<pid_t, double> watts;
    for (const auto& [pid, nanojoules] : used)
        watts[pid] = wattsOf(nanojoules);

    std::vector<AgentSession> found;
    std::set<pid_t> protectedPids;
    const auto protect = [&](pid_t pid) {
        protectedPids.insert(pid);
        for (const pid_t up : scan.ancestors(pid))
            protectedPids.insert(up);
    };
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const Root& root = roots[i];
        const std::vector<pid_t>& tree = trees[i];
        protectedPids.insert(tree.begin(), tree.end());
        protect(root.pid);
        std::uint64_t total = 0;
        for (const pid_t pid : tree)
            if (auto nanojoules = used.find(pid); nanojoules != used.end())
                total += nanojoules->second;
        const auto before = std::ranges::find_if(sessions_, [&](const AgentSession& session) {
            return session.pid == root.pid && session.kind == root.kind;
        });
        const bool known = before != sessions_.end();
        AgentSession session;
        session.pid = root.pid;
        session.kind = root.kind;
        session.project = known && before->project ? before->project : workingDirectoryName(root.pid);
        session.watts = wattsOf(total);
        session.toolRunning = toolRuns(scan, root, tree, kindOf, watts, nowMicroseconds);
        const bool active = root.kind.idleWatts < session.watts || wrote.contains(root.kind.id) || session.toolRunning;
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
    lastTreeEnergy_ = std::move(counters);

    sessions_ = merged(std::move(found));
    std::ranges::stable_sort(sessions_, std::greater{}, &AgentSession::lastActive);
    protectedBundles_.clear();
    for (const pid_t pid : protectedPids)
        if (const std::string* path = scan.path(pid))
            if (auto bundle = outermostBundle(*path))
                protectedBundles_.insert(std::move(*bundle));
    protectedPids_ = std::move(protectedPids);
}

} // namespace quorvello
