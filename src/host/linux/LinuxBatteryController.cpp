/*
 * Copies the battery entry out of the machine state; nothing without a state or without a battery.
 */
#include "host/linux/LinuxServices.h"

#include "machine/Machine.h"

namespace quorvello {

std::optional<Json> LinuxBatteryController::properties()
{
    auto state = Machine::current().read();
    const Json* controller = state ? state->battery() : nullptr;
    if (!controller)
        return std::nullopt;
    return *controller;
}

} // namespace quorvello
