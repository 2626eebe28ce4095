/*
 * Copies the key bag entry out of the machine state; nothing when either is absent.
 */
#include "host/linux/LinuxServices.h"

#include "machine/Machine.h"

namespace quorvello {

std::optional<Json> LinuxKeyBag::gracePeriodInfo()
{
    const auto state = Machine::current().read();
    const Json* info = state ? state->keyBag() : nullptr;
    return info ? std::optional<Json>(*info) : std::nullopt;
}

} // namespace quorvello
