#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the lid-closed session: starting it with its changes in their fixed order, applying the
// per-app targets and the settings of a preset, and undoing every change when the lid opens or the hold ends.
void Engine::enterClosed() {}

void Engine::restoreClosedState() {}

void Engine::applyClosedTargets(std::optional<Preset>, const std::set<std::string>&) {}

void Engine::restoreApps() {}

void Engine::reapplyClosedState(std::optional<Preset>) {}

void Engine::restorePowerMode() {}

void Engine::holdDisplayAwake(bool) {}

void Engine::switchScreenOff() {}

} // namespace quorvello
