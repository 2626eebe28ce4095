#pragma once

#include "core/Clock.h"
#include "machine/Machine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The machine's system sounds: a sound is the file "<name>.aiff" in its /System/Library/Sounds, and what played is
// recorded in "soundsPlayed" of the state (docs/emulated-machine.md).
namespace quorvello::Sounds {

// The sounds a new machine has.
const std::vector<std::string_view>& standard();
// The file of the sound of that name; nothing for a name that cannot be a file's (empty, or holding "/" or NUL).
std::optional<std::string> file(const Machine& machine, std::string_view name);
// Creates the files of the standard sounds that are missing; false when one cannot be made.
bool install(const Machine& machine);
// Records that the sound played at `at`, keeping the newest 100 records.
void recordPlayed(MachineState& state, std::string_view name, Time at);

} // namespace quorvello::Sounds
