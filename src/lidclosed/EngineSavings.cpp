#include "engine/Engine.h"

namespace quorvello {

// The savings history of earlier runs; stats.json itself is left as it is until the next session is added.
void Engine::loadStats()
{
    stats = SavingsStats::load();
}

// Seams filled in with the savings ledger: the apps' lid-open baseline, the watt-hours saved while closed, and the
// record of each finished lid-closed period.

void Engine::updateBaseline() {}

void Engine::accumulateSavings() {}

void Engine::finishSession(Time) {}

} // namespace quorvello
