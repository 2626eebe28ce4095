/*
 * Derives the assertions by process from the cached machine state; nothing without one or when its
 * "assertion.query" knob is on.
 */
#include "host/linux/LinuxServices.h"

#include "machine/Assertions.h"
#include "machine/StateCache.h"

namespace quorvello {

std::optional<Json> LinuxPowerAssertions::byProcess()
{
    const auto state = StateCache::current();
    if (!state || state->knob("assertion.query"))
        return std::nullopt;
    return Assertions::byProcess(*state);
}

} // namespace quorvello
