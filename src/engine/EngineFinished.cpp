#include "engine/Engine.h"

#include <algorithm>

namespace quorvello {

namespace {

// A kind quiet this long after its work has finished.
constexpr double confirmSeconds = 120;
// Shorter stretches of work are not reported.
constexpr double shortestMinutes = 1;

} // namespace

// Per agent kind: a stretch of work starts at the first sampling that finds a counted session of the kind active
// and goes quiet at the first that finds none. A stretch active again within the confirmation time goes on from its
// start; one that stays quiet is reported once, when it lasted long enough and the engine is active. Track-only
// kinds are reported too; requesters and the Claude app while it does not count never are.
void Engine::detectFinished()
{
    const Time now = clock_.now();
    const auto& before = workingSince.get();
    auto pending = idlePending.get();
    std::map<std::string, Time> working;
    for (const AgentSession& session : sessions.get()) {
        const std::string& kind = session.kind.id;
        if (kind.starts_with(AgentKind::requestPrefix) || !(secondsBetween(session.lastActive, now) < busySeconds)
            || claudeAppIgnored(session.kind) || working.contains(kind))
            continue;
        if (const auto known = before.find(kind); known != before.end()) {
            working.emplace(kind, known->second);
        } else if (const auto quiet = pending.find(kind); quiet != pending.end()) {
            working.emplace(kind, quiet->second.since);
            pending.erase(quiet);
        } else {
            working.emplace(kind, now);
        }
    }
    for (const auto& [kind, start] : before)
        if (!working.contains(kind))
            pending.insert_or_assign(kind, QuietAgent{start, now});
    workingSince = std::move(working);

    std::vector<std::pair<std::string, double>> finished;
    for (auto entry = pending.begin(); entry != pending.end();) {
        const QuietAgent& quiet = entry->second;
        if (secondsBetween(quiet.quietAt, now) < confirmSeconds) {
            ++entry;
            continue;
        }
        if (const double minutes = secondsBetween(quiet.since, quiet.quietAt) / 60;
            minutes >= shortestMinutes && !previewOnly)
            finished.emplace_back(entry->first, minutes);
        entry = pending.erase(entry);
    }
    idlePending = std::move(pending);
    for (const auto& [kind, minutes] : finished)
        reportFinished(kind, minutes);

    finishedNames.modify([&](auto& names) {
        for (const AgentSession& session : sessions.get())
            names.insert_or_assign(session.kind.id, session.kind.name);
    });
}

// Named after the kind's first session, or after the name remembered for it when none is left (the agent is gone).
void Engine::reportFinished(const std::string& kind, double minutes)
{
    if (!onFinished)
        return;
    const auto& all = sessions.get();
    const auto first = std::ranges::find(all, kind, [](const AgentSession& session) -> const std::string& {
        return session.kind.id;
    });
    if (first != all.end()) {
        onFinished(first->kind.name, minutes, false, first->state);
        return;
    }
    const auto remembered = finishedNames->find(kind);
    onFinished(remembered != finishedNames->end() ? remembered->second : "Agent", minutes, true, std::nullopt);
}

} // namespace quorvello
