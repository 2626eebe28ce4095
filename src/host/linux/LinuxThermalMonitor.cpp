/*
 * Reads the thermal state's word from the machine state and maps it to a level. Watching compares
 * that word before and after each machine change, so other changes do not reach the caller.
 */
#include "host/linux/LinuxServices.h"

#include "machine/Machine.h"
#include "machine/MachineWatcher.h"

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
    // Any other word, "nominal" included, counts as nominal, as does having no machine state.
    return ThermalState::nominal;
}

// Ties the watcher's life to the registration the caller holds: destroying the registration
// destroys the watcher.
class ThermalInterest final : public Registration {
public:
    explicit ThermalInterest(std::unique_ptr<MachineWatcher> watcher) : watcher_(std::move(watcher)) {}

private:
    std::unique_ptr<MachineWatcher> watcher_;
};

} // namespace

ThermalState LinuxThermalMonitor::thermalState()
{
    auto state = Machine::current().read();
    return state ? fromWord(state->thermalState()) : ThermalState::nominal;
}

std::unique_ptr<Registration> LinuxThermalMonitor::watchThermalState(Loop& loop, std::function<void()> onChange)
{
    auto onMachineChange = [onChange = std::move(onChange)](const MachineState& before, const MachineState& after) {
        if (before.thermalState() != after.thermalState())
            onChange();
    };
    auto watcher = MachineWatcher::start(Machine::current(), loop, std::move(onMachineChange));
    if (!watcher)
        return nullptr;
    return std::make_unique<ThermalInterest>(std::move(watcher));
}

} // namespace quorvello
