#include "commands/CliConnect.h"

#include <ostream>

namespace quorvello::CLI {

int connect(std::optional<std::string_view> target, AgentLinks& agents, std::ostream& out)
{
    const std::string_view wanted = target.value_or("all");
    const bool all = wanted == "all";
    bool connected = false;
    if (wanted == "claude" || wanted == "claude-code" || (all && agents.claudeCodeInstalled())) {
        out << "Claude Code: " << agents.connectClaudeCode() << '\n';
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
    out << "No agent found. Use: quorvello connect claude | codex | claude-app\n";
    return 2;
}

} // namespace quorvello::CLI
