/*
 * Registers Quorvello with the agents on this machine and prints one line for each. The connect
 * function picks the agents by name or by asking which are installed, and reaches them only
 * through the AgentLinks it is given. The implementation here forwards each call to the agent
 * integrations.
 */
#include "commands/CliConnect.h"

#include "agents/AIConnect.h"
#include "agents/ClaudeHooks.h"

#include <ostream>

namespace quorvello::CLI {

namespace {

// Reads what the server and hook commands are at each connect, as the command-line tool runs once.
class InstalledAgents final : public AgentLinks {
public:
    bool claudeCodeInstalled() const override { return AIConnect::claudeCodeInstalled(); }
    bool codexInstalled() const override { return AIConnect::codexInstalled(); }
    bool claudeAppInstalled() const override { return AIConnect::claudeAppInstalled(); }

    std::string connectClaudeCode() override
    {
        return AIConnect::connectClaudeCode(AIConnect::serverCommand(), ClaudeHooks::currentCommand());
    }
    std::string connectCodex() override { return AIConnect::connectCodex(AIConnect::serverCommand()); }
    std::string connectClaudeApp() override { return AIConnect::connectClaudeApp(AIConnect::serverCommand()); }
};

} // namespace

AgentLinks& agentLinks()
{
    // Made at the first call and kept until the process ends, so the reference stays valid.
    static InstalledAgents agents;
    return agents;
}

int connect(std::optional<std::string_view> target, AgentLinks& agents, std::ostream& out)
{
    // No target and the word "all" mean the same.
    const std::string_view wanted = target.value_or("all");
    const bool all = wanted == "all";
    bool connected = false;
    // An agent that is named is connected without asking whether it is installed; only "all" asks.
    if (wanted == "claude" || wanted == "claude-code" || (all && agents.claudeCodeInstalled())) {
        out << "Claude Code: " << agents.connectClaudeCode() << '\n';
        // Records that a registration was made; its answer is printed, not examined.
        connected = true;
    }
    if (wanted == "codex" || (all && agents.codexInstalled())) {
        out << "Codex: " << agents.connectCodex() << '\n';
        connected = true;
    }
    if (wanted == "claude-app" || (all && agents.claudeAppInstalled())) {
        out << "Claude app: " << agents.connectClaudeApp() << '\n';
        return 0;
    }
    if (connected)
        return 0;
    // Reached when "all" found nothing, and also for an unknown target, which matches none of the
    // three conditions.
    out << "No agent found. Use: quorvello connect claude | codex | claude-app\n";
    return 2;
}

} // namespace quorvello::CLI
