#include "engine/Engine.h"

namespace quorvello {

// Seams filled in with the choice of what to pause and slow. Until then no app is the person's to choose a rule
// for, every app is protected and every rule leaves the app alone: nothing is ever paused or slowed.
std::vector<AppUsage> Engine::userApps() const
{
    return {};
}

bool Engine::isProtected(const AppUsage&) const
{
    return true;
}

AppRule Engine::rule(const std::optional<std::string>&, Preset) const
{
    return AppRule::leave;
}

} // namespace quorvello
