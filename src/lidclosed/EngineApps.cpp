#include "engine/Engine.h"

#include "platform/AppClasses.h"

namespace quorvello {

// Seams filled in with the choice of what to pause and slow. Until then no app is the person's to choose a rule
// for and every app is protected: nothing is ever paused or slowed.
std::vector<AppUsage> Engine::userApps() const
{
    return {};
}

bool Engine::isProtected(const AppUsage&) const
{
    return true;
}

AppRule Engine::rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view name) const
{
    if (bundleID)
        if (const auto own = config->appRules.find(*bundleID); own != config->appRules.end())
            return own->second;
    switch (preset) {
    case Preset::longest:
        if (!bundleID)
            return AppRule::slow;
        if (AppClasses::mediaAndCalls().contains(*bundleID))
            return AppRule::leave;
        if (AppClasses::agentServices().contains(*bundleID) || AppClasses::isAgentService(name))
            return AppRule::slow;
        return AppRule::pause;
    case Preset::balanced:
        return AppRule::slow;
    case Preset::speed:
        return AppRule::leave;
    }
    return AppRule::leave;
}

} // namespace quorvello
