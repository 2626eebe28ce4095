#include "engine/Engine.h"

namespace quorvello {

using namespace std::chrono_literals;

// Seams filled in with the battery and energy readings: the fast refresh of an opened panel, and the first
// per-app energy sample, which only primes the sampler's counters.
void Engine::refreshFast() {}

void Engine::primeSampler() {}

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
