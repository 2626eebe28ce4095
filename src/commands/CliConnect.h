#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::CLI {

// The agent integrations that `quorvello connect` uses: whether each agent is on this machine, and registering
// Quorvello's MCP server (and, for Claude Code, its status hooks) with it. Each registration answers with one
// line saying what it did or what failed.
class AgentLinks {
public:
    virtual ~AgentLinks() = default;

    virtual bool claudeCodeInstalled() const = 0;
    virtual bool codexInstalled() const = 0;
    virtual bool claudeAppInstalled() const = 0;

    virtual std::string connectClaudeCode() = 0;
    virtual std::string connectCodex() = 0;
    virtual std::string connectClaudeApp() = 0;
};

// The agents of this machine, connected through the agent integrations.
AgentLinks& agentLinks();

// Connects the agent that `target` names ("claude" or "claude-code", "codex", "claude-app"), or, without a target,
// every agent found on this machine. Gives 0 when it connected one, else 2 after naming the targets.
int connect(std::optional<std::string_view> target, AgentLinks& agents, std::ostream& out);

} // namespace quorvello::CLI
