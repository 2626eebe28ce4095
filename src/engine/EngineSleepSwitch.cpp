#include "engine/Engine.h"

namespace quorvello {

// A passive engine never touches the sleep switch: its hold is the flag alone. Switching sleep off and back on,
// with the markers that outlast a crash, comes here for the active engine.
void Engine::startHold(const std::optional<std::string>&)
{
    if (previewOnly)
        holding = true;
}

void Engine::endHold(const std::string&)
{
    if (previewOnly)
        holding = false;
}

// Seams filled in with the sleep switch: undoing what a crashed instance left, and the short adoption of a sleep
// switch it left off.
void Engine::recoverFromCrash() {}

void Engine::settleAdoptedHold() {}

} // namespace quorvello
