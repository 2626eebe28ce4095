/*
 * Gives a copy of the key bag record in the cached machine state, or nothing without one.
 */
#include "hostlinux/LinuxServices.h"

#include "machine/StateCache.h"

namespace quorvello {

std::optional<Json> LinuxKeyBag::gracePeriodInfo()
{
    const auto state = StateCache::current();
    const Json* info = state ? state->keyBag() : nullptr;
    return info ? std::optional<Json>(*info) : std::nullopt;
}

} // namespace quorvello
