#pragma once

#include "commands/CliConnect.h"
#include "commands/CliDispatch.h"

// The verbs whose work comes with later parts of the system, each declared with the signature the dispatch calls.
// Until its work lands, a verb that talks to the app sends the request it will send; one that works on its own
// says on standard error that it is not available yet.
namespace quorvello::CLI {

// `power test [--screen] [--detailed]`: starts the lid-closed power test in the app (waiting for its result comes
// with the test).
int powerTest(const Invocation& call);

// The agent integrations for `connect`; nothing while they are not available.
AgentLinks* agentLinks();

// Says on standard error that the verb is not available yet; gives 1.
int notAvailableYet(const Invocation& call);

} // namespace quorvello::CLI
