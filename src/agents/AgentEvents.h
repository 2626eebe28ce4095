#pragma once

#include "agents/AgentSession.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "host/DistributedNotifications.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The latest state that one agent session reported through its hooks: the content of one event file.
struct AgentEvent {
    // The agent kind's id ("claude-code").
    std::string agent;
    // The hook's session id, kept to its letters, digits, "-" and "_".
    std::string session;
    AgentState state = AgentState::idle;
    // When the state began, in seconds since 1970 with their fraction.
    double at = 0;
    // The agent's process and its start time in microseconds since 1970, when the recorder found it.
    std::optional<std::int32_t> pid;
    std::optional<std::uint64_t> pidStart;
    // For a wait: what the agent waits for ("permission_prompt").
    std::optional<std::string> detail;

    bool operator==(const AgentEvent&) const = default;

    // Nothing when "agent", "session", "state" or "at" is missing or any member has the wrong type (a state word
    // outside the four among them).
    static std::optional<AgentEvent> fromJson(const Json& json);
    // The members that are set; an absent one is left out, never null.
    Json toJson() const;
};

// Agents that report their state through hooks (Claude Code's) run the command-line verb `event <agent>` on each
// hook. The recorder keeps each session's latest state as one small file, agent-events/<agent>-<session>.json in
// the state folder, and tells the app; the app reads the files back and reduces them to one state per agent kind.
// The files and the notification are the whole interface between the two; nothing is kept in memory.
namespace AgentEvents {

// The notification that the event files changed, posted with an empty user info.
inline constexpr std::string_view changed = "com.zelmorand.Quorvello.agentEvent";
// The most of a hook's input that the verb reads.
inline constexpr std::size_t largestInput = 1'048'576;

// The folder of the event files, and the file of one agent session.
std::filesystem::path folder();
std::filesystem::path file(std::string_view agent, std::string_view session);
// The event in a file; nothing when it cannot be read or does not decode.
std::optional<AgentEvent> read(const std::filesystem::path& file);

// Records one hook call of `agent` (an agent kind's id: 1 to 32 ASCII letters, digits and "-") whose hook gave
// `input` (its JSON object) at `now`. True when the app is to hear of it: the session's file was written or
// deleted, or should have been (a file that cannot be written changes nothing about that). False for anything it
// cannot use, which it ignores: a bad agent name, input that is no JSON object, a session id with nothing left of
// it, a hook or notification it does not know. It never throws for its input.
bool record(std::string_view agent, std::string_view input, Time now);
// Tells the apps listening on `notifications` that the event files changed; false when the post failed.
bool announce(DistributedNotifications& notifications);

// Every event file's event, in the order the folder lists them, after deleting the files that no longer count:
// those that do not decode, those whose process is gone or now another one (another start time), and those older
// than two days. Empty when the folder cannot be listed.
std::vector<AgentEvent> load(Time now);

// The state one agent kind reports and when it began.
struct Reported {
    AgentState state;
    Time since;
    bool operator==(const Reported&) const = default;
};
// The state of `kind` among `events`, given when its processes were last busy (`lastActive`) and the time now.
// A wait that the processes outlasted by more than 5 s counts as work; work quiet for more than 30 minutes (by its
// event and by the processes) no longer counts. The strongest state wins (working, then waiting, finished, idle),
// the later one between equals. Nothing when no event of the kind counts.
std::optional<Reported> state(std::string_view kind, const std::vector<AgentEvent>& events, Time lastActive, Time now);

struct AgentProcess {
    pid_t pid;
    // Nothing when it could not be read.
    std::optional<std::uint64_t> start;
};
// The process of agent `kind` among `first` and its ancestors, six processes at most, recognised as the agent
// sampler recognises agents; nothing when the walk meets pid 0 or 1, a process it cannot read, or no such agent.
std::optional<AgentProcess> agentProcess(std::string_view kind, pid_t first);

} // namespace AgentEvents
} // namespace quorvello
