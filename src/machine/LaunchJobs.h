#pragma once

#include "machine/MachineState.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The launch agents loaded into the machine's launchd ("launchd" in the state), keyed by service target:
// the domain, a slash and the label ("gui/501/com.example.agent").
namespace quorvello::LaunchJobs {

struct Job {
    std::string domain;
    std::string label;
    // The property list it was loaded from.
    std::string plist;
    std::vector<std::string> arguments;
    std::optional<int> startInterval;
    bool runAtLoad = false;
    std::string standardOutPath;
    std::string standardErrorPath;
    // Seconds since 1970.
    double loadedAt = 0;
    std::optional<double> lastRun;
    std::optional<int> lastExitStatus;
    int runs = 0;
    // The running instance, if any.
    std::optional<pid_t> pid;

    std::string target() const { return domain + "/" + label; }
};

std::vector<Job> list(const MachineState& state);
std::optional<Job> find(const MachineState& state, const std::string& target);
void store(MachineState& state, const Job& job);
bool remove(MachineState& state, const std::string& target);

// The job that a property list defines for `domain`, loaded at `now`; an error text when the list defines none
// (no "Label", no program).
std::variant<Job, std::string> fromPropertyList(const std::string& domain, const std::string& plistPath,
                                                const Json& plist, Time now);
// When the job is next due: at load when it runs at load and has not run since, then every start interval after
// its last run (or its load). Nothing when it is never due again.
std::optional<double> nextRun(const Job& job);

} // namespace quorvello::LaunchJobs
