/*
 * Answers questions about sleep and the lid from the current host's power management and, for a
 * shut lid, its list of screens.
 */
#include "platform/Registry.h"

#include "host/Host.h"

#include <algorithm>

namespace quorvello::Registry {

std::optional<Json> rootDomain(std::string_view key)
{
    return Host::current().powerManagement->rootDomain(key);
}

bool sleepDisabled()
{
    return rootDomain("SleepDisabled") == Json(true);
}

bool lidClosed()
{
    // A missing property is not equal to true, so it counts as an open lid.
    if (rootDomain("AppleClamshellState") != Json(true))
        return false;
    auto screens = Host::current().displayConfiguration->screens();
    return std::all_of(screens.begin(), screens.end(), [](const ListedDisplay& screen) { return screen.builtIn; });
}

bool hasLid()
{
    return Host::current().powerManagement->hasClamshell();
}

} // namespace quorvello::Registry
