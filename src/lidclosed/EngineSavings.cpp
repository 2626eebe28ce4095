#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the savings ledger: the savings history of stats.json, the apps' lid-open baseline, the
// watt-hours saved while closed, and the record of each finished lid-closed period.
void Engine::loadStats() {}

void Engine::updateBaseline() {}

void Engine::accumulateSavings() {}

void Engine::finishSession(Time) {}

} // namespace quorvello
