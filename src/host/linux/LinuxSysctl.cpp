/*
 * Takes the last wake time from the machine's sleep state; nothing without a state.
 */
#include "host/linux/LinuxServices.h"

#include "machine/Machine.h"

namespace quorvello {

std::optional<double> LinuxSysctl::wakeTime()
{
    const auto state = Machine::current().read();
    return state ? state->sleepState().lastWake : std::nullopt;
}

} // namespace quorvello
