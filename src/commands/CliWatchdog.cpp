/*
 * Runs the watchdog's recovery unforced and prints the outcome it returns as one line.
 */
#include "commands/CliWatchdog.h"

#include "commands/WatchdogRun.h"

#include <ostream>

namespace quorvello::CLI {

int watchdog(const Invocation& call)
{
    call.terminal.out << Watchdog::run(false) << '\n';
    return 0;
}

} // namespace quorvello::CLI
