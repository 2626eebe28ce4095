#pragma once

#include "machine/MachineState.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Power assertions by process, as the power manager keeps them: in the state's "assertions", one list of
// dictionaries in the platform's keys per holding process. An assertion whose holder has gone is gone too.
namespace quorvello::Assertions {

struct Request {
    // The process that holds the assertion.
    pid_t pid = 0;
    // "PreventUserIdleSystemSleep", "PreventSystemSleep", "PreventUserIdleDisplaySleep", "UserIsActive", ...
    std::string type;
    std::string name;
    // "AssertLevel" (255: on), recorded only when given.
    std::optional<int> level;
    // "Process Name"; the holder's short name when empty.
    std::string processName;
    std::optional<pid_t> onBehalfOf;
    // "ResourcesUsed", such as "audio-out".
    std::vector<std::string> resources;
    // When it was made; now when absent. Nothing is recorded with `sinceUnknown`.
    std::optional<Time> since;
    bool sinceUnknown = false;
};

// Records the assertion and returns its id; nothing when the knob "assertion.create" is set. The holder's start
// time is recorded when it runs, so that the assertion ends with that process.
std::optional<std::uint32_t> create(MachineState& state, const Request& request, Time now);
// Ends the assertion with this id; false when there is none.
bool release(MachineState& state, std::uint32_t id);
// Drops the assertions of processes that have gone.
void prune(MachineState& state);
// The assertions of running holders: an object from process id (decimal text) to its list of dictionaries.
Json byProcess(const MachineState& state);

} // namespace quorvello::Assertions
