#include "commands/CliLater.h"

#include "commands/CliOutput.h"

#include <ostream>

namespace quorvello::CLI {

int powerTest(const Invocation& call)
{
    const Json args = {{"screen", call.has("--screen")}, {"detailed", call.has("--detailed")}};
    return show(call.send("power_test", args, defaultTimeout), false, call.terminal);
}

AgentLinks* agentLinks()
{
    return nullptr;
}

int notAvailableYet(const Invocation& call)
{
    call.terminal.err << "quorvello: " << call.verb << " isn't available yet\n";
    return 1;
}

} // namespace quorvello::CLI
