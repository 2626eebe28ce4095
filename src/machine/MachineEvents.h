#pragma once

#include "machine/MachineState.h"

#include <string>
#include <vector>

// The events a Mac raises for a change of the machine: what the host layer turns into lid, power-source, sleep,
// wake, display and thermal notifications.
namespace quorvello::MachineEvents {

enum class Kind {
    lid,          // the clamshell state changed (also its appearing or disappearing)
    powerSource,  // the charger was connected or disconnected, or the battery came or went
    battery,      // another battery controller property changed
    willSleep,
    didWake,
    displays,     // a display was attached, detached, switched, dimmed, or the displays slept or woke
    thermal,
    screenLock,
    assertions,
    sleepSwitch,  // sleep was disabled or enabled
    lowPowerMode, // Low Power Mode of the current source changed
};

struct Event {
    Kind kind;
    // One line for people: "lid closed", "thermal state serious", ...
    std::string text;
};

// The events between two states, in the order of `Kind`.
std::vector<Event> between(const MachineState& before, const MachineState& after);

} // namespace quorvello::MachineEvents
