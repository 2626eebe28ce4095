#include "engine/Engine.h"

namespace quorvello {

// Seam filled in with the tick: fresh readings, the lid-closed session kept in force, retries and the periodic
// checks, ending with the decision.
void Engine::tick() {}

} // namespace quorvello
