#include "agents/AgentConnect.h"

#include "agents/ClaudeHooks.h"
#include "host/SystemPaths.h"
#include "platform/Setup.h"
#include "platform/StateFiles.h"

#include <unistd.h>

#include <filesystem>

namespace quorvello::AgentConnect {

namespace {

namespace fs = std::filesystem;

bool present(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

bool isExecutableFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Where Claude Code's own installers put its executable, in the order they are looked at.
std::vector<fs::path> claudeCodeBinaries()
{
    const fs::path home = StateFiles::home();
    return {home / ".claude/local/claude", home / ".local/bin/claude", SystemPaths::resolve("/opt/homebrew/bin/claude"),
            SystemPaths::resolve("/usr/local/bin/claude"), home / ".npm-global/bin/claude"};
}

bool installed(Agent agent)
{
    const fs::path home = StateFiles::home();
    switch (agent) {
    case Agent::claudeCode:
        for (const auto& binary : claudeCodeBinaries())
            if (isExecutableFile(binary))
                return true;
        return present(home / ".claude.json");
    case Agent::codex: return present(home / ".codex");
    case Agent::claudeApp: return present(SystemPaths::claudeApp.resolved());
    }
    return false;
}

} // namespace

std::string_view title(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode: return "Claude Code";
    case Agent::codex: return "Codex";
    case Agent::claudeApp: return "Claude app";
    }
    return {};
}

Commands current()
{
    const bool linked = Setup::cliInstalled();
    return {
        .server = linked ? SystemPaths::cliLink.resolved() : Setup::executablePath(),
        .serverArgs = linked ? std::vector<std::string>{"mcp"} : std::vector<std::string>{"cli", "mcp"},
        .hookCommand = ClaudeHooks::currentCommand(),
    };
}

// Registering with the agents comes with the integrations: until then nothing of Quorvello's is registered
// anywhere, so no agent counts as connected, and a connect says so.
Links check(const Commands&)
{
    Links links;
    for (std::size_t i = 0; i < agents.size(); ++i)
        links[i].installed = installed(agents[i]);
    return links;
}

std::string connect(Agent agent, const Commands&)
{
    return "Connecting " + std::string(title(agent)) + " isn't available yet.";
}

} // namespace quorvello::AgentConnect
