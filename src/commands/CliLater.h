#pragma once

#include "commands/CliDispatch.h"

// The verbs whose work comes with later parts of the system, each declared with the signature the dispatch calls.
// Until its work lands, a verb sends the request it will send.
namespace quorvello::CLI {

// `power test [--screen] [--detailed]`: starts the lid-closed power test in the app (waiting for its result comes
// with the test).
int powerTest(const Invocation& call);

} // namespace quorvello::CLI
