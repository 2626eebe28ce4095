#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the lid-closed session: starting it with its changes in their fixed order, the settings of
// a preset, and undoing every change when the lid opens, the hold ends or the app quits. Until then paused and
// slowed apps are put back by the tick once the Mac is no longer held with its lid closed, and after a quit by the
// next start or the watchdog, from the journal.
void Engine::enterClosed() {}

void Engine::restoreClosedState() {}

void Engine::reapplyClosedState(std::optional<Preset>) {}

void Engine::restorePowerMode() {}

void Engine::holdDisplayAwake(bool) {}

void Engine::switchScreenOff() {}

} // namespace quorvello
