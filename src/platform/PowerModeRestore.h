#pragma once

#include "platform/PowerMode.h"
#include "platform/StateFiles.h"

#include <optional>
#include <string_view>

// The record "powermode-restore" in the state folder: the battery's power-mode setting from before the lid-closed
// session switched Low Power Mode on (value 1), as one line without a line end: the key as pmset lists it, a blank
// and the value ("powermode 0"). It is written before the switch and deleted once the setting is back.
namespace quorvello::PowerModeRestore {

StateFiles::Path marker();
// The setting a record's text holds, when pmset's rule lets it through: exactly two words separated by white
// space, "powermode" with 0, 1 or 2, or "lowpowermode" with 0 or 1. Nothing for any other text, so nothing else
// ever reaches a root command.
std::optional<PowerModeSetting> parse(std::string_view text);
// Puts the recorded setting back with `pmset -b <key> <value>` as root while the battery's mode is still 1 (or
// cannot be read), and deletes the record; a mode changed since by someone else is left alone, and a record that
// does not parse is deleted without running anything. False only when pmset failed: the record then stays for
// the next attempt. A record that cannot be read is left alone.
bool restore();

} // namespace quorvello::PowerModeRestore
