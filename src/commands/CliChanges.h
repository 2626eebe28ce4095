#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// What `doctor` and `rescue` both tell of the app and of the changes it has made.
namespace quorvello::CLI {

// The line for an "Approve everything" whose record exists.
inline constexpr std::string_view approveIsOn =
    "Approve everything is on: Claude Code and Codex run without asking (turn off in Settings › Agents)";

// The app runs: its heartbeat is alive, and a process holds the app's lock or an application with its bundle
// identifier runs. A damaged heartbeat counts as alive for a while by its own rule, but names no process that could
// be asked or quit. The lock tells the app where the running applications, which know a process by its start time,
// do not: one that counts from another boot time (a boot record it could not keep) is none of them here.
bool appRuns();
// Every change still in force: Watchdog::systemChanges(), then "Approve everything" while its record exists.
std::vector<std::string> changesInForce();
// Prints the heading and then each line on one of its own, indented by two blanks, its control characters escaped.
void printIndented(std::ostream& out, std::string_view heading, const std::vector<std::string>& lines);

} // namespace quorvello::CLI
