// The small rules on apps that the lid-closed targets, the plan, the energy list and the panel share.
#include "engine/Engine.h"

#include "agents/AgentKind.h"
#include "host/MainBundle.h"
#include "host/SystemPaths.h"
#include "platform/AppClasses.h"

#include <algorithm>
#include <array>

namespace quorvello {

namespace {

using namespace std::string_view_literals;

// Folders of the operating system whose apps are no apps of the person's, by the system's names.
constexpr auto systemAppFolders = std::to_array({"/System/Library/"sv, "/System/Cryptexes/"sv, "/Library/Apple/"sv});
// Matched anywhere in the path, whereas the folders above must begin it.
constexpr auto simulatorMarks = std::to_array({"/CoreSimulator/"sv, ".simruntime/"sv});

bool isThisApp(const std::optional<std::string>& bundleID)
{
    return bundleID == MainBundle::identifier;
}

} // namespace

// Decides by path alone; both isProtected and closedTargets rely on it to keep system processes
// from being paused or slowed.
bool Engine::isSystemApp(std::string_view path)
{
    const std::string named = SystemPaths::named(path);
    // Must come before the prefix test below: "/System/Applications/Mail.app" also begins with
    // "/System/" and would otherwise count as a system app.
    if (named.find("/Cryptexes/App/System/Applications/") != std::string::npos
        || named.starts_with("/System/Applications/"))
        return false;
    return named.starts_with("/System/") || named.starts_with("/Library/Apple/");
}

std::vector<AppUsage> Engine::userApps() const
{
    std::vector<AppUsage> found;
    for (const AppUsage& app : apps.get()) {
        const std::string named = SystemPaths::named(app.id);
        const auto under = [&](std::string_view folder) { return named.starts_with(folder); };
        const auto marked = [&](std::string_view mark) { return named.find(mark) != std::string::npos; };
        if (app.id.ends_with(".app") && !isThisApp(app.bundleID) && !std::ranges::any_of(systemAppFolders, under)
            && !std::ranges::any_of(simulatorMarks, marked))
            found.push_back(app);
    }
    return found;
}

// closedEstimate counts a protected app at its full draw, without asking for its rule.
bool Engine::isProtected(const AppUsage& app) const
{
    // The watcher's set holds bundle paths, so it is matched against the app's id, not its bundle
    // identifier.
    return isThisApp(app.bundleID) || app.bundleID == AgentKind::claudeAppBundleId
        || watcher.protectedBundles().contains(app.id) || !app.id.ends_with(".app") || isSystemApp(app.id);
}

// An app's own configured rule wins over any preset. Protection is not checked here, so callers
// must rule out protected apps themselves.
AppRule Engine::rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view name) const
{
    if (bundleID)
        if (const auto own = config->appRules.find(*bundleID); own != config->appRules.end())
            return own->second;
    switch (preset) {
    case Preset::longest:
        // Has to precede the lookups below, which dereference the identifier; an app without one
        // is slowed, never paused.
        if (!bundleID)
            return AppRule::slow;
        // Tested before the agent services, so an app in both sets is left alone.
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
