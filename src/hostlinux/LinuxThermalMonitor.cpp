/*
 * Maps the machine's thermal word to a ThermalState, and reports a change when the words of two
 * states differ.
 */
#include "hostlinux/LinuxServices.h"

#include "hostlinux/MachineInterest.h"
#include "machine/Machine.h"
#include "machine/StateCache.h"

#include <string_view>

namespace quorvello {

namespace {

ThermalState fromWord(std::string_view word)
{
    if (word == "fair")
        return ThermalState::fair;
    if (word == "serious")
        return ThermalState::serious;
    if (word == "critical")
        return ThermalState::critical;
    // Reached by "nominal" itself as well as by unknown words.
    return ThermalState::nominal;
}

} // namespace

ThermalState LinuxThermalMonitor::thermalState()
{
    auto state = StateCache::current();
    return state ? fromWord(state->thermalState()) : ThermalState::nominal;
}

std::unique_ptr<Registration> LinuxThermalMonitor::watchThermalState(Loop& loop, std::function<void()> onChange)
{
    auto onMachineChange = [onChange = std::move(onChange)](const MachineState& before, const MachineState& after) {
        // The words are compared, not the mapped states, so going from "nominal" to an unknown
        // word still calls onChange although both map to nominal.
        if (before.thermalState() != after.thermalState())
            onChange();
    };
    return machineInterest(Machine::current(), loop, std::move(onMachineChange));
}

} // namespace quorvello
