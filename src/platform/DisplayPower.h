#pragma once

#include "platform/StateFiles.h"

// The built-in screen switched fully off while the machine stays awake, and back on. Switching it off is recorded
// first in the marker "display-off" (the display id as decimal text), which whoever switches it back on deletes.
namespace quorvello::DisplayPower {

// "display-off" in the state folder.
StateFiles::Path marker();
// Switches the built-in screen back on when the marker says it was switched off; true when nothing is left to
// undo.
// Until switching the screen comes, this only reports whether there is anything to undo: true without a marker,
// false (keeping the marker) with one.
bool restoreBuiltIn();

} // namespace quorvello::DisplayPower
