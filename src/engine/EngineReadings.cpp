#include "engine/Engine.h"

namespace quorvello {

using namespace std::chrono_literals;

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

// Until per-app energy is sampled, a measurement finds nothing and leaves `apps` as it is; its completion still
// comes a second later, as after a real one.
void Engine::sampleEnergyNow(std::function<void()> then)
{
    loop_.after(1s, [weak = weak_from_this(), then = std::move(then)] {
        if (weak.lock())
            then();
    });
}

} // namespace quorvello
