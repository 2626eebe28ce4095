#include "engine/Engine.h"

namespace quorvello {

// Seam filled in with the system's power events: the Mac about to sleep, woken (which ends a snooze and
// evaluates), and powered on for a scheduled or check-in wake.
void Engine::watchSystemPower() {}

} // namespace quorvello
