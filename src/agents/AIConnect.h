#pragma once

// Quorvello's MCP server and hooks registered with the agents' own settings (Claude Code, Codex, the Claude app).
namespace quorvello::AIConnect {

// Removes every registration and the hooks; failures are ignored, so the removal of the setup never stops on it.
void disconnectAll();

} // namespace quorvello::AIConnect
