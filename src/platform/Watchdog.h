#pragma once

#include <string>
#include <vector>

// Recovery from outside the app: what the state folder records as changed while the app is no longer there to put
// it back. The recovery itself, `Watchdog::run`, is in commands/WatchdogRun.h, above "Approve everything".
namespace quorvello::Watchdog {

// One line per change still in force, in this order: "paused <name> (pid <n>)" or "slowed ..." per journal entry,
// "sleep is switched off (pmset disablesleep 1)" or "hold marker present", "Low Power Mode changed",
// "Time Machine automatic backups paused", "screen dimmed to zero", "built-in screen switched off". Empty when
// nothing is changed.
std::vector<std::string> systemChanges();

} // namespace quorvello::Watchdog
