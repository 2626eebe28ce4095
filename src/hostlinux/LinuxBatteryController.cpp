/*
 * Gives a copy of the battery record in the cached machine state, or nothing when state or record
 * is absent.
 */
#include "hostlinux/LinuxServices.h"

#include "machine/StateCache.h"

namespace quorvello {

std::optional<Json> LinuxBatteryController::properties()
{
    auto state = StateCache::current();
    const Json* controller = state ? state->battery() : nullptr;
    if (!controller)
        return std::nullopt;
    return *controller;
}

} // namespace quorvello
