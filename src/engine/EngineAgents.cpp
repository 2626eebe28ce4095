#include "engine/Engine.h"

#include <algorithm>

namespace quorvello {

// One pass over the agents. The stamps move only for sessions that count as work (no requesters, no track-only
// kinds, no Claude app while it does not count); each such session overwrites them, so they end up naming the last
// of them in list order. Without one they keep what an earlier pass left.
void Engine::sampleWatchers()
{
    std::vector<AgentKind> custom;
    for (const CustomAgent& agent : config->customAgents)
        custom.push_back(AgentKind::custom(agent));
    watcher.sample(processes(), config->watchedApps, config->countRequests, custom);

    const Time now = clock_.now();
    sessions = applyAgentEvents(watcher.sessions(), now);
    blockers = watcher.blockers();

    const Time busySince = now - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(busySeconds));
    auto seen = lastSeen.get();
    auto work = lastWork.get();
    for (const AgentSession& session : sessions.get()) {
        if (session.kind.id.starts_with(AgentKind::requestPrefix) || shownOnly(session.kind.id)
            || claudeAppIgnored(session.kind))
            continue;
        seen = AgentSighting{now, session.kind.name};
        if (secondsBetween(session.lastActive, now) < busySeconds)
            work = AgentSighting{std::max(busySince, session.lastActive), session.kind.name};
    }
    lastSeen = std::move(seen);
    lastWork = std::move(work);

    detectFinished();
}

void Engine::watchAgentEvents()
{
    agentEventObserver_ = notifications_.observe(AgentEvents::changed, loop_, [weak = weak_from_this()](const Json&) {
        if (auto engine = weak.lock()) {
            engine->sampleWatchers();
            engine->evaluate();
        }
    });
}

} // namespace quorvello
