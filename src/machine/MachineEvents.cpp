#include "machine/MachineEvents.h"

#include "core/Json.h"

namespace quorvello::MachineEvents {

namespace {

const Json& partOf(const MachineState& state, const char* key)
{
    static const Json missing;
    auto it = state.json().find(key);
    return it == state.json().end() ? missing : *it;
}

bool changed(const MachineState& before, const MachineState& after, const char* key)
{
    return partOf(before, key) != partOf(after, key);
}

// The battery's properties other than the charger's connection.
Json withoutCharger(const Json* battery)
{
    if (!battery)
        return nullptr;
    Json rest = *battery;
    rest.erase("ExternalConnected");
    return rest;
}

} // namespace

std::vector<Event> between(const MachineState& before, const MachineState& after)
{
    std::vector<Event> events;
    if (before.hasLid() != after.hasLid() || before.clamshellClosed() != after.clamshellClosed()) {
        const char* text = !after.hasLid() ? "lid removed" : after.clamshellClosed() ? "lid closed" : "lid opened";
        events.push_back({Kind::lid, text});
    }
    if ((before.battery() == nullptr) != (after.battery() == nullptr)
        || before.externalPower() != after.externalPower())
        events.push_back({Kind::powerSource, after.externalPower() ? "power source AC" : "power source battery"});
    if (withoutCharger(before.battery()) != withoutCharger(after.battery()))
        events.push_back({Kind::battery, "battery changed"});
    const bool wasAsleep = before.sleepState().asleep, asleep = after.sleepState().asleep;
    if (!wasAsleep && asleep)
        events.push_back({Kind::willSleep, "will sleep"});
    if (wasAsleep && !asleep)
        events.push_back({Kind::didWake, "did wake"});
    if (changed(before, after, "displays") || before.displaysAsleep() != after.displaysAsleep())
        events.push_back({Kind::displays, "displays changed"});
    if (before.thermalState() != after.thermalState())
        events.push_back({Kind::thermal, "thermal state " + after.thermalState()});
    if (changed(before, after, "session"))
        events.push_back({Kind::screenLock, "screen lock changed"});
    if (changed(before, after, "assertions"))
        events.push_back({Kind::assertions, "assertions changed"});
    if (before.sleepDisabled() != after.sleepDisabled())
        events.push_back({Kind::sleepSwitch, after.sleepDisabled() ? "sleep disabled" : "sleep enabled"});
    if (before.lowPowerMode() != after.lowPowerMode())
        events.push_back({Kind::lowPowerMode, after.lowPowerMode() ? "low power mode on" : "low power mode off"});
    return events;
}

} // namespace quorvello::MachineEvents
