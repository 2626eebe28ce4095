/*
 * Sends one "power_test" request with both options as booleans and shows the reply as text,
 * keeping its status.
 */
#include "commands/CliLater.h"

#include "commands/CliOutput.h"

#include <ostream>

namespace quorvello::CLI {

int powerTest(const Invocation& call)
{
    const Json args = {{"screen", call.has("--screen")}, {"detailed", call.has("--detailed")}};
    return show(call.send("power_test", args, defaultTimeout), false, call.terminal);
}

} // namespace quorvello::CLI
