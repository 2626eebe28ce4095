#pragma once

#include "commands/CliDispatch.h"

namespace quorvello::CLI {

// `rescue`: puts back everything the app changed, even when the app is stuck. Asks a running app to quit and waits
// a while for it, puts back every recorded change whether it went or not, turns "Approve everything" off and lists
// what is still changed. 0 when nothing is left changed and the app has gone, else 1.
int rescue(const Invocation& call);

} // namespace quorvello::CLI
