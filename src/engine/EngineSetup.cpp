#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the one-time setup. Until it exists nothing is set up: the engine never tries to switch
// sleep and says that it needs the setup.
bool Engine::probeSetup()
{
    return false;
}

bool Engine::probeWake()
{
    return false;
}

void Engine::refreshWatchdog() {}

// Seam filled in with the watchdog repair: the tick's periodic check that the watchdog is still installed.
void Engine::checkWatchdog() {}

} // namespace quorvello
