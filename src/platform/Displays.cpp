/*
 * Answers questions about the attached displays by passing them to the current host's display
 * configuration, keeping no state here.
 */
#include "platform/Displays.h"

#include "host/Host.h"

#include <algorithm>

namespace quorvello::Displays {

bool externalConnected()
{
    auto online = Host::current().displayConfiguration->onlineDisplays();
    // An empty list gives false as well, since any_of finds nothing in it.
    return online && std::any_of(online->begin(), online->end(),
                                 [](const ListedDisplay& display) { return !display.builtIn; });
}

std::vector<std::optional<DisplayNotch>> notches()
{
    return Host::current().displayConfiguration->notches();
}

std::unique_ptr<Registration> watch(Loop& loop, std::function<void()> onChange)
{
    return Host::current().displayConfiguration->watchDisplays(loop, std::move(onChange));
}

} // namespace quorvello::Displays
