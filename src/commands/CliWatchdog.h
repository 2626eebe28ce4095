#pragma once

#include "commands/CliDispatch.h"

namespace quorvello::CLI {

// `watchdog`: the recovery that the watchdog script starts when the app's heartbeat has gone stale. Prints what
// Watchdog::run(force: false) gives ("alive", "restored" or "partly restored") and always exits with 0.
int watchdog(const Invocation& call);

} // namespace quorvello::CLI
