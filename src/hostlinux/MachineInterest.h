#pragma once

#include "core/Loop.h"
#include "host/Registration.h"
#include "machine/MachineWatcher.h"

#include <memory>

namespace quorvello {

// A host service's registration whose notifications come from the changes of the machine: `onChange` runs on the
// loop's thread for each one, while the registration lives. Nothing without a machine.
std::unique_ptr<Registration> machineInterest(Machine machine, Loop& loop, MachineWatcher::OnChange onChange);

} // namespace quorvello
