#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the system's power events: the Mac about to sleep, woken (which ends a snooze and
// evaluates), and powered on for a scheduled or check-in wake; and the tick's look at the scheduled wake.
void Engine::watchSystemPower() {}

void Engine::checkScheduledWake() {}

} // namespace quorvello
