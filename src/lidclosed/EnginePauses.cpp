// Pausing and slowing other processes, recorded in the journal before each change, and putting them back.
#include "engine/Engine.h"

#include "platform/Procs.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <utility>

namespace quorvello {

namespace {

// A process as the journal and the targets both name it.
using ProcessKey = std::pair<pid_t, std::uint64_t>;

ProcessKey keyOf(const Touched& entry)
{
    return {entry.pid, entry.start};
}

bool stopped(pid_t pid)
{
    const auto now = Procs::info(pid);
    return now && now->stopped;
}

} // namespace

void Engine::applyClosedTargets(std::optional<Preset> preset, const std::set<std::string>& skip)
{
    const auto targets = closedTargets(preset.value_or(heatForced.get() ? Preset::longest : config->preset), skip);

    // What is no longer wanted, or wanted the other way, is put back first; what cannot be stays recorded.
    std::vector<Touched> kept;
    std::vector<Touched> unwanted;
    for (const Touched& entry : touched.get()) {
        const auto wanted = targets.find(entry.pid);
        const bool stays = wanted != targets.end() && wanted->second.start == entry.start
            && (wanted->second.rule == AppRule::pause) == entry.paused;
        (stays ? kept : unwanted).push_back(entry);
    }
    if (!unwanted.empty()) {
        std::ranges::move(Journal::undo(unwanted), std::back_inserter(kept));
        touched = kept;
        Journal::save(kept);
    }

    std::map<std::string, AppRule> apps;
    for (const auto& [pid, target] : targets)
        if (target.bundle)
            apps.emplace(*target.bundle, target.rule);
    targeted = std::move(apps);

    std::set<ProcessKey> done;
    for (const Touched& entry : kept)
        done.insert(keyOf(entry));
    std::vector<Touched> fresh;
    for (const auto& [pid, target] : targets) {
        const Touched entry{pid, target.start, target.path, target.rule == AppRule::pause};
        // A process that someone else stopped is theirs to resume: pausing and putting it back would resume it.
        if (done.contains(keyOf(entry)) || (entry.paused && stopped(pid)))
            continue;
        fresh.push_back(entry);
    }
    if (fresh.empty())
        return;

    // No process is changed before its entry is on disk.
    std::vector<Touched> recorded = kept;
    recorded.insert(recorded.end(), fresh.begin(), fresh.end());
    if (!Journal::save(recorded))
        return;
    std::set<ProcessKey> failed;
    for (const Touched& entry : fresh)
        if (!Journal::carryOut(entry))
            failed.insert(keyOf(entry));
    if (!failed.empty()) {
        std::erase_if(recorded, [&](const Touched& entry) { return failed.contains(keyOf(entry)); });
        Journal::save(recorded);
    }
    touched = std::move(recorded);
}

void Engine::restoreApps()
{
    touched = Journal::undo(touched.get());
    Journal::save(touched.get());
    if (touched->empty())
        targeted = {};
    liveSavingW = 0;
}

void Engine::setRule(AppRule rule, const std::string& bundleID)
{
    Config next = config.get();
    next.appRules[bundleID] = rule;
    apply(std::move(next), true);
}

// During a held lid-closed session the recorded changes are wanted; otherwise each one still recorded was not put
// back, named by its executable's file name, in the journal's order.
std::vector<std::string> Engine::unrestored() const
{
    if (lidClosed.get() && holding.get())
        return {};
    std::vector<std::string> names;
    for (const Touched& entry : touched.get())
        names.push_back(std::filesystem::path(entry.path).filename().string());
    return names;
}

} // namespace quorvello
