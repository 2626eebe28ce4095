#pragma once

#include "platform/StateFiles.h"

#include <cstdint>
#include <optional>

// The built-in screen switched fully off while the machine stays awake, and back on, and the lock of the login
// session. Switching the screen off is recorded first in the marker "display-off" (the display id as decimal text),
// which whoever switches it back on deletes.
namespace quorvello::DisplayPower {

// "display-off" in the state folder.
StateFiles::Path marker();
// Displays can be switched on and off here: the function that does it exists.
bool canSwitch();
// The built-in display: the first of the online displays (at most 16) that is built in; nothing when the list
// cannot be had or none is.
std::optional<std::uint32_t> builtIn();
// Switches the built-in screen off, the machine staying awake; true when that worked (the marker then stays).
// Nothing is switched when there is no built-in display or no way to switch it, or the marker cannot be written. A
// marker already there is kept as it is, also when this switch fails: it records a screen still off.
bool turnOffBuiltIn();
// Switches the screen back on when the marker says it was switched off: the built-in display found now, else the
// one recorded. True when nothing is left to undo; a switch that fails keeps the marker.
bool restoreBuiltIn();
// The login session's screen is locked: its "CGSSessionScreenIsLocked" is the Bool true.
bool sessionLocked();

} // namespace quorvello::DisplayPower
