/*
 * Gives the views one way to name, check and connect the three agents, passing each call on to
 * AIConnect and, for Claude Code's status hooks, to ClaudeHooks.
 */
#include "agents/AgentConnect.h"

#include "agents/ClaudeHooks.h"

namespace quorvello::AgentConnect {

std::string_view title(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode: return "Claude Code";
    case Agent::codex: return "Codex";
    case Agent::claudeApp: return "Claude app";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

Commands current()
{
    return {.server = AIConnect::serverCommand(), .hookCommand = ClaudeHooks::currentCommand()};
}

Links check(const Commands& commands)
{
    // Links are told apart by position alone, so these must stay in the order of `agents`: Claude
    // Code, Codex, Claude app.
    return {{
        {.installed = AIConnect::claudeCodeInstalled(),
         .connected = AIConnect::claudeCodeConnected() && ClaudeHooks::installed(commands.hookCommand)},
        {.installed = AIConnect::codexInstalled(), .connected = AIConnect::codexConnected()},
        {.installed = AIConnect::claudeAppInstalled(), .connected = AIConnect::claudeAppConnected()},
    }};
}

std::string connect(Agent agent, const Commands& commands)
{
    switch (agent) {
    case Agent::claudeCode: return AIConnect::connectClaudeCode(commands.server, commands.hookCommand);
    case Agent::codex: return AIConnect::connectCodex(commands.server);
    case Agent::claudeApp: return AIConnect::connectClaudeApp(commands.server);
    }
    return {};
}

} // namespace quorvello::AgentConnect
