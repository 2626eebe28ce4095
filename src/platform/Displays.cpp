#include "platform/Displays.h"

#include "host/Host.h"

#include <algorithm>

namespace quorvello::Displays {

bool externalConnected()
{
    auto online = Host::current().displayConfiguration->onlineDisplays();
    return online && std::any_of(online->begin(), online->end(),
                                 [](const ListedDisplay& display) { return !display.builtIn; });
}

} // namespace quorvello::Displays
