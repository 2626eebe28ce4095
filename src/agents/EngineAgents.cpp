#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with agent tracking: sampling agents, watched apps and sleep requesters with their hook states,
// and the hook-event notice, which samples and evaluates at once.
void Engine::sampleWatchers() {}

void Engine::watchAgentEvents() {}

std::vector<Engine::WatchCandidate> Engine::watchCandidates() const
{
    std::vector<WatchCandidate> candidates;
    for (const auto& app : config->watchedApps)
        candidates.push_back({app, true});
    // The running apps that could be watched (Host::runningApps) follow here with the watch list.
    return candidates;
}

} // namespace quorvello
