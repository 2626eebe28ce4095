#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the choice of what to pause and slow. Until then no app is the person's to choose a rule
// for, and every app is protected: nothing is ever paused or slowed.
std::vector<AppUsage> Engine::userApps() const
{
    return {};
}

bool Engine::isProtected(const AppUsage&) const
{
    return true;
}

} // namespace quorvello
