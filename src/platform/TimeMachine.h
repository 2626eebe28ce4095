#pragma once

#include "platform/StateFiles.h"

// Automatic Time Machine backups, paused while the lid is closed. The pause is recorded first in the marker
// "timemachine-restore", which is deleted once backups are back on.
namespace quorvello::TimeMachine {

// "timemachine-restore" in the state folder.
StateFiles::Path marker();
// Switches automatic backups back on when this program switched them off; true when nothing is left to undo.
// Until switching backups comes, this only reports whether there is anything to undo: true without a marker,
// false (keeping the marker) with one.
bool resume();

} // namespace quorvello::TimeMachine
