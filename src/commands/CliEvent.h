#pragma once

#include "commands/CliDispatch.h"

namespace quorvello::CLI {

// `event <agent>`: records the hook event that an agent gives on standard input (at most 1 MiB of it is read) and
// tells the app, whose bus it waits for only briefly. Prints nothing and exits with 0 whatever happens, so that the
// agent's hook never fails.
int event(const Invocation& call);

} // namespace quorvello::CLI
