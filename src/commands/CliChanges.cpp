/*
 * Gathers, for the command-line tool, whether the app is alive and which of its changes still
 * stand, and prints such lists.
 */
#include "commands/CliChanges.h"

#include "agents/ApproveJournal.h"
#include "commands/CliOutput.h"
#include "commands/Wire.h"
#include "host/Host.h"
#include "platform/AppLock.h"
#include "platform/Heartbeat.h"
#include "platform/Watchdog.h"

#include <ostream>

namespace quorvello::CLI {

bool appRuns()
{
    // The heartbeat is asked first; without it neither the lock nor the list of running
    // applications is looked at.
    return Heartbeat::appIsAlive()
        && (AppLock::held() || !Host::current().runningApps->withBundleId(Wire::bundleIdentifier).empty());
}

std::vector<std::string> changesInForce()
{
    std::vector<std::string> changes = Watchdog::systemChanges();
    if (AutoApprove::isOn())
        changes.emplace_back(approveIsOn);
    return changes;
}

void printIndented(std::ostream& out, std::string_view heading, const std::vector<std::string>& lines)
{
    out << heading << '\n';
    // The indent is part of the text handed to printLine.
    for (const std::string& line : lines)
        printLine(out, "  " + line);
}

} // namespace quorvello::CLI
