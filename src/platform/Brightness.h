#pragma once

#include "platform/StateFiles.h"

#include <optional>
#include <string>

// The built-in screen's brightness, dimmed to zero while the lid is closed. The brightness from before is recorded
// first in the marker "brightness-restore", which is deleted once it has been set back.
namespace quorvello::Brightness {

// "brightness-restore" in the state folder.
StateFiles::Path marker();
// The built-in screen's brightness, 0.0 to 1.0; nothing without a built-in display or when it cannot be read.
std::optional<float> get();
// Dims the built-in screen to zero, recording its brightness first unless a recorded one is waiting to be put back
// (so several dims keep the brightness from before the first). False when it was not dimmed: no built-in display,
// a brightness that cannot be read or recorded, or no setting of it (a record made for it is deleted again).
bool dimForClosedLid();
// Puts the recorded brightness back and deletes the marker; a brightness that cannot be put back keeps it. A
// record that is no number, or 0.02 or less, puts back half brightness.
void restore();
// How a brightness is recorded: the shortest decimal text that reads back as the same 32-bit value, with a
// fraction always ("0.5", "1.0").
std::string recorded(float level);

} // namespace quorvello::Brightness
