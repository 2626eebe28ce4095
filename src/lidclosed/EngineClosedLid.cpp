#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the lid-closed session: starting it with its changes in their fixed order, the settings of
// a preset, and undoing every change when the lid opens or the hold ends.
void Engine::enterClosed() {}

// Of the lid-closed changes only the paused and slowed apps exist so far: a measurement's, put back at quit.
void Engine::restoreClosedState()
{
    restoreApps();
}

void Engine::reapplyClosedState(std::optional<Preset>) {}

void Engine::restorePowerMode() {}

void Engine::holdDisplayAwake(bool) {}

void Engine::switchScreenOff() {}

} // namespace quorvello
