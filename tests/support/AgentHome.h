#pragma once

#include <filesystem>
#include <string>

namespace quorvello::testing {

// Gives the HOME and the machine the agents a person has: the folder ~/.codex, Claude Code's tool in ~/.local/bin
// (a fake that keeps the user's MCP servers in ~/.claude.json as the real one does, and logs its calls) and the
// machine's /Applications/Claude.app.
void installAgents(const std::filesystem::path& home, const std::filesystem::path& machineRoot);

// The fake tool's calls so far, one a line, each argument in brackets: "[mcp][remove][--scope][user][quorvello]".
std::string claudeCalls(const std::filesystem::path& home);

} // namespace quorvello::testing
