#pragma once

#include "platform/StateFiles.h"

// The built-in screen's brightness, dimmed to zero while the lid is closed. The brightness from before is recorded
// first in the marker "brightness-restore", which is deleted once it has been set back.
namespace quorvello::Brightness {

// "brightness-restore" in the state folder.
StateFiles::Path marker();
// Puts the recorded brightness back and deletes the marker; a marker that could not be put back stays.
// Until setting the brightness comes, this does nothing: the marker stays.
void restore();

} // namespace quorvello::Brightness
