#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the battery and energy readings: the fast refresh of an opened panel, the first per-app
// energy sample, which only primes the sampler's counters, the tick's battery reading and network-outage tracking,
// and its per-app sample, empty until the sampler exists.
void Engine::refreshFast() {}

void Engine::primeSampler() {}

void Engine::readBattery() {}

void Engine::trackOffline() {}

std::vector<AppUsage> Engine::sampleEnergy()
{
    return {};
}

} // namespace quorvello
