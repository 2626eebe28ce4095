#pragma once

#include "machine/MachineState.h"

#include <string>
#include <vector>

// The events a Mac raises for a change of the machine: what the host layer turns into lid, power-source, sleep,
// wake, display and thermal notifications, and the changes of the other services a person would notice (brightness,
// automatic backups, simulator devices).
namespace quorvello::MachineEvents {

enum class Kind {
    lid,          // the clamshell state changed (also its appearing or disappearing)
    powerSource,  // the charger was connected or disconnected, or the battery came or went
    battery,      // another battery controller property changed
    willSleep,
    didWake,
    displays,     // a display was attached, detached, or switched on or off
    displaySleep, // the displays slept or woke
    brightness,   // a display's brightness changed
    thermal,
    screenLock,
    assertions,
    sleepSwitch,  // sleep was disabled or enabled
    lowPowerMode, // Low Power Mode of the current source changed
    timeMachine,  // automatic backups were switched on or off
    simulators,   // a simulator device was booted, shut down, added or removed
};

struct Event {
    Kind kind;
    // One line for people: "lid closed", "display 1 off", "brightness 1 0", "thermal state serious", ...
    std::string text;
};

// The events between two states, in the order of `Kind`.
std::vector<Event> between(const MachineState& before, const MachineState& after);

} // namespace quorvello::MachineEvents
