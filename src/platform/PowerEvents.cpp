/*
 * Registers the callback with the host's system power service and keeps the registration in the
 * returned object, which owns it.
 */
#include "platform/PowerEvents.h"

#include "host/Host.h"

namespace quorvello {

std::unique_ptr<PowerEvents> PowerEvents::create(Loop& loop, std::function<void()> onPoweredOn)
{
    auto registration = Host::current().systemPower->registerForSystemPower(loop, std::move(onPoweredOn));
    if (!registration)
        return nullptr;
    return std::unique_ptr<PowerEvents>(new PowerEvents(std::move(registration)));
}

} // namespace quorvello
