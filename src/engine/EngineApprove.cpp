#include "engine/Engine.h"

namespace quorvello {

// Seam filled in with the supervision of "Approve everything": the tick's check that ends it with the work or at its
// time, and retries putting the settings back.
void Engine::checkApprove() {}

} // namespace quorvello
