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
// To take the switch: noteOwner(), touch "hold" (and go no further unless it is in place), then switchOff(); to give
// it back: release(), until it returns true. Neither runs a command when the switch is as wanted already.
namespace quorvello::SleepSwitch {

StateFiles::Path holdMarker();
StateFiles::Path offBeforeMarker();

// "sleep-off-before" exists.
bool notOurs();
// Records, before the program takes the switch, that someone else already holds it: sleep is disabled while
// neither marker exists.
void noteOwner();
// Switches sleep off as root (`pmset -a disablesleep 1`) unless it is off already; true when it is off. Touches no
// marker.
bool switchOff();
// Gives the switch back: switches sleep on unless it was off before or is on already, then deletes "hold". False,
// keeping "hold", when switching sleep on failed.
bool release();
// Switches sleep on whoever switched it off, and deletes "sleep-off-before" when that worked. Leaves "hold" alone.
bool forceOn();

} // namespace quorvello::SleepSwitch
