#include "engine/Engine.h"

#include <chrono>

namespace quorvello {

namespace {

// A wait younger than this keeps its agent counting as active.
constexpr double freshWaitSeconds = 1800;
// More remembered waits than this are forgotten at once.
constexpr std::size_t mostWaitsRemembered = 50;

// One wait of one agent kind: its id, "@" and the whole seconds since 1970 at which the wait was recorded.
std::string waitKey(const std::string& kind, Time since)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since.time_since_epoch()).count();
    return kind + "@" + std::to_string(seconds);
}

} // namespace

// What the hooks report wins over what the process scan measured: work and a fresh wait make the agent active now,
// a finished or idle report dates its last activity back to the report, unless a tool of the agent still runs.
// Requesters have no hooks. A passive engine reads no events.
std::vector<AgentSession> Engine::applyAgentEvents(std::vector<AgentSession> found, Time now)
{
    agentEvents = previewOnly ? std::vector<AgentEvent>{} : AgentEvents::load(now);
    const std::vector<AgentEvent> events = agentEvents.get();
    if (events.empty())
        return found;
    for (AgentSession& session : found) {
        if (session.kind.id.starts_with(AgentKind::requestPrefix))
            continue;
        const auto reported = AgentEvents::state(session.kind.id, events, session.lastActive, now);
        if (!reported)
            continue;
        session.state = reported->state;
        session.stateSince = reported->since;
        switch (reported->state) {
        case AgentState::working:
            session.lastActive = now;
            break;
        case AgentState::waiting:
            if (secondsBetween(reported->since, now) < freshWaitSeconds)
                session.lastActive = now;
            noticeWait(session, reported->since);
            break;
        case AgentState::idle:
        case AgentState::finished:
            if (!session.toolRunning)
                session.lastActive = reported->since;
            break;
        }
    }
    if (announcedWaits->size() > mostWaitsRemembered)
        announcedWaits = {};
    return found;
}

// Each wait is looked at once. It is announced only when the person may not be at the Mac: the lid is closed or
// the Mac is being kept awake. A wait first seen otherwise stays unannounced for good; a newer wait is another one.
void Engine::noticeWait(const AgentSession& session, Time since)
{
    std::string key = waitKey(session.kind.id, since);
    if (announcedWaits->contains(key))
        return;
    announcedWaits.modify([&](auto& keys) { keys.insert(std::move(key)); });
    if ((lidClosed.get() || holding.get()) && onNeedsYou)
        onNeedsYou(session.kind.name);
}

} // namespace quorvello
