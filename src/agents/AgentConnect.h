#pragma once

#include "agents/AIConnect.h"

#include <array>
#include <string>
#include <string_view>

// The three agents that Quorvello registers its MCP server with (and, for Claude Code, its status hooks): whether
// each is on this machine and connected, and connecting it. What the checks and the connects need of the running
// app is read on the loop's thread (current()); the checks and the connects read and write other tools' files and
// run child processes, so they run on a background thread with those values.
namespace quorvello::AgentConnect {

enum class Agent { claudeCode, codex, claudeApp };
// In the order every view lists them.
inline constexpr std::array<Agent, 3> agents{Agent::claudeCode, Agent::codex, Agent::claudeApp};

// "Claude Code", "Codex", "Claude app".
std::string_view title(Agent agent);

struct Link {
    bool installed = false;
    bool connected = false;
    bool operator==(const Link&) const = default;
};
// One per agent, in the order of `agents`.
using Links = std::array<Link, 3>;

// How an agent starts the MCP server, and the shell line of Claude Code's status hooks.
struct Commands {
    AIConnect::ServerCommand server;
    std::string hookCommand;
    bool operator==(const Commands&) const = default;
};

// Read on the loop's thread: the command-line link when it points at this executable, else the executable.
Commands current();
// Whether each agent is installed and connected; Claude Code counts as connected only when its status hooks run
// `commands.hookCommand`. An unreadable file counts as not installed or not connected.
Links check(const Commands& commands);
// Registers the server with the agent; one sentence for the person saying what happened or what failed.
std::string connect(Agent agent, const Commands& commands);

} // namespace quorvello::AgentConnect
