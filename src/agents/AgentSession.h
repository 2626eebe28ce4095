#pragma once

#include "agents/AgentKind.h"
#include "core/Clock.h"
#include "platform/ConfigEnums.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvello {

// What an agent's hooks last reported.
enum class AgentState { idle, working, waiting, finished };

// The states' words, as hooks report them: storedWord(AgentState::waiting) is "waiting".
template <>
struct StoredWords<AgentState> {
    static constexpr std::array<std::pair<AgentState, std::string_view>, 4> all{{
        {AgentState::idle, "idle"},
        {AgentState::working, "working"},
        {AgentState::waiting, "waiting"},
        {AgentState::finished, "finished"},
    }};
};

// One running agent, watched app or requester as the agent sampler found it.
struct AgentSession {
    // The outermost matching process.
    std::int32_t pid = 0;
    AgentKind kind;
    // The name of the folder the agent works in; "~" for the home folder.
    std::optional<std::string> project;
    // The last time the sampler found it busy; the distant past when never.
    Time lastActive = Time::min();
    // Power of its process tree since the previous sample, summed over its instances.
    double watts = 0;
    // For a requester: the name of its power assertion.
    std::optional<std::string> detail;
    // A tool the agent started (a build, a test run) runs or is busy.
    bool toolRunning = false;
    // How many processes of the kind were merged into the session.
    int instances = 1;
    // From the agent's hooks, filled in by the engine.
    std::optional<AgentState> state;
    std::optional<Time> stateSince;

    bool operator==(const AgentSession&) const = default;

    // Its identity in lists: the kind's id, "#" and the pid ("claude-code#4242").
    std::string id() const { return kind.id + "#" + std::to_string(pid); }
};

} // namespace quorvello
