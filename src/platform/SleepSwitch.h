#pragma once

#include "platform/StateFiles.h"

// The system-wide sleep switch (pmset's `disablesleep`) as a resource shared with others, and its two markers in
// the state folder:
//   "hold"              sleep is switched off by this program. The engine touches it before the command that
//                       switches sleep off (deleting it again when that fails) and every tick while holding; it is
//                       deleted once sleep is back on, or when the switch is not this program's to give back.
//   "sleep-off-before"  sleep was already off, by someone else, when this program was about to hold it: the
//                       program then never switches sleep back on. Only forceOn and the engine (finding sleep on
//                       again) delete it.
// To take the switch: take(); to give it back: release(), until it returns true. Neither runs a command when the
// switch is as wanted already.
namespace quorvello::SleepSwitch {

enum class Taken {
    // "hold" could not be written, so nothing was switched.
    unrecorded,
    // Switching sleep off was refused.
    refused,
    // Sleep is switched off, and "hold" records it.
    off,
};

StateFiles::Path holdMarker();
StateFiles::Path offBeforeMarker();

// "sleep-off-before" exists.
bool notOurs();
// Records, before the program takes the switch, that someone else already holds it: sleep is disabled while
// neither marker exists.
void noteOwner();
// Takes the switch, its record first: noteOwner(), then "hold" touched, then, only when "hold" is in place and
// sleep is not off already, switchOff(). Every switch-off of a sleep switch that is on goes this way, so that a
// crash always leaves the record. A refused switch deletes "hold" again, unless `alreadyOurs`: the switch is still
// this program's (a release is pending, or it holds sleep off and something else switched it on), and so is the
// marker.
Taken take(bool alreadyOurs);
// Switches sleep off as root (`pmset -a disablesleep 1`); true when that worked. Touches no marker: for a switch
// already taken, made sure of again.
bool switchOff();
// Gives the switch back: switches sleep on unless it was off before or is on already, then deletes "hold". False,
// keeping "hold", when switching sleep on failed.
bool release();
// Switches sleep on whoever switched it off, and deletes "sleep-off-before" when that worked. Leaves "hold" alone.
bool forceOn();

} // namespace quorvello::SleepSwitch
