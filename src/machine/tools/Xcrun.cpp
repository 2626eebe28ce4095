// xcrun: of the developer tools, only simctl's shutdown of booted simulator devices.
#include "machine/Simulators.h"
#include "machine/tools/StandIns.h"

#include <iostream>

namespace quorvello::StandIns {

int xcrun(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    const auto& args = invocation.args;
    // The empty test comes first, here and in the message, because args[0] does not exist without
    // arguments.
    if (args.empty() || args[0] != "simctl") {
        std::cerr << "xcrun: error: unable to find utility \"" << (args.empty() ? "" : args[0])
                  << "\", not a developer tool or in PATH\n";
        return 72;
    }
    if (args.size() != 3 || args[1] != "shutdown")
        return fail(invocation, "usage: xcrun simctl shutdown all | <device>");
    // Comes before the shutdown, so a status returned here leaves the devices as they are.
    if (auto status = knobFailure(invocation, *current, "simctl.shutdown", "simctl shutdown"))
        return *status;
    // A count of 0 is an error only for a named device; `all` with nothing to shut down still ends
    // with 0.
    if (Simulators::shutdown(invocation.machine, args[2]) == 0 && args[2] != "all") {
        std::cerr << "An error was encountered processing the command (domain=com.apple.CoreSimulator.SimError, "
                     "code=405):\nUnable to shutdown device in current state: Shutdown\n";
        return 149;
    }
    return 0;
}

} // namespace quorvello::StandIns
