#pragma once

#include "platform/StateFiles.h"

// Automatic Time Machine backups, paused while the lid is closed. The pause is recorded first in the marker
// "timemachine-restore", which is deleted once backups are back on.
namespace quorvello::TimeMachine {

// "timemachine-restore" in the state folder.
StateFiles::Path marker();
// The marker exists: this program switched backups off and has not switched them back on.
bool paused();
// Automatic backups are switched on in the system's Time Machine preferences.
bool autoBackupOn();
// Switches automatic backups off as root, recording it first; nothing happens when they are paused already or
// off. False when backups were on and stay on: the record could not be written, or the switch was refused (and
// its record deleted again).
bool pause();
// Switches automatic backups back on when this program switched them off; true when nothing is left to undo.
// Backups the person switched on meanwhile only lose their record; a refused switch keeps it for a later try.
bool resume();

} // namespace quorvello::TimeMachine
