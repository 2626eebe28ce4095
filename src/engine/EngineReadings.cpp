#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the battery and energy readings: the fast refresh of an opened panel, and the first
// per-app energy sample, which only primes the sampler's counters.
void Engine::refreshFast() {}

void Engine::primeSampler() {}

} // namespace quorvello
