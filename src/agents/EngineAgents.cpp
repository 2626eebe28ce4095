#include "engine/Engine.h"

namespace quorvello {

// A seam filled in with agent tracking: sampling agents, watched apps and sleep requesters with their hook states.
void Engine::sampleWatchers() {}

void Engine::watchAgentEvents()
{
    agentEventObserver_ = notifications_.observe(AgentEvents::changed, loop_, [weak = weak_from_this()](const Json&) {
        if (auto engine = weak.lock()) {
            engine->sampleWatchers();
            engine->evaluate();
        }
    });
}

std::vector<Engine::WatchCandidate> Engine::watchCandidates() const
{
    std::vector<WatchCandidate> candidates;
    for (const auto& app : config->watchedApps)
        candidates.push_back({app, true});
    // The running apps that could be watched (Host::runningApps) follow here with the watch list.
    return candidates;
}

} // namespace quorvello
