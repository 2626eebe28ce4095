#pragma once

#include "host/AppBundle.h"
#include "host/RunningApps.h"
#include "machine/MachineState.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The running applications ("runningApps" in the state), in the order they registered. A record counts only while
// its process runs with the recorded start time.
namespace quorvello::Applications {

// The records of processes that still run; a record with a value of another type is skipped.
std::vector<RunningApps::App> running(const MachineState& state);
// Appends the record, after dropping an earlier record of the same pid and those of processes that have ended.
void record(MachineState& state, const RunningApps::App& app);
// Gives the running application of that process (pid and start time) another activation policy, keeping its place
// in the order; false when it has no record.
bool setPolicy(MachineState& state, pid_t pid, std::uint64_t start, RunningApps::ActivationPolicy policy);
// The word the policy is recorded as: "regular", "accessory" or "prohibited".
std::string_view policyWord(RunningApps::ActivationPolicy policy);
// Starts the bundle's executable (its Info.plist as `info` read it) in a session of its own, with no input or
// output, and records it as a running application named and shown as the Info.plist says. Its pid, or nothing when
// the bundle has no executable or the executable cannot be started.
std::optional<pid_t> launch(MachineState& state, const std::string& bundlePath, const AppBundle::Info& info);

} // namespace quorvello::Applications
