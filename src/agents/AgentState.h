#pragma once

#include "platform/ConfigEnums.h"

#include <array>
#include <string_view>
#include <utility>

namespace quorvello {

// What an agent reports through its hooks, stored as its word ("idle", "working", "waiting", "finished").
enum class AgentState { idle, working, waiting, finished };

template <>
struct StoredWords<AgentState> {
    static constexpr std::array<std::pair<AgentState, std::string_view>, 4> all{{
        {AgentState::idle, "idle"},
        {AgentState::working, "working"},
        {AgentState::waiting, "waiting"},
        {AgentState::finished, "finished"},
    }};
};

} // namespace quorvello
