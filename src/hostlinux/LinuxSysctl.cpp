/*
 * Reads the last wake time from the cached state, or nothing without one.
 */
#include "hostlinux/LinuxServices.h"

#include "machine/StateCache.h"

namespace quorvello {

std::optional<double> LinuxSysctl::wakeTime()
{
    const auto state = StateCache::current();
    return state ? state->sleepState().lastWake : std::nullopt;
}

} // namespace quorvello
