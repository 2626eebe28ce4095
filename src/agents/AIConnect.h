#pragma once

#include "core/Clock.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Quorvello's MCP server registered with the agents' own settings: Claude Code (through its command-line tool, else
// in ~/.claude.json; connecting it also installs the status hooks), the Claude app (its
// claude_desktop_config.json) and Codex (~/.codex/config.toml, edited line by line). The entry is named "quorvello"
// everywhere, and only that entry is ever added, changed or removed; a file is copied to
// "<file>.quorvello-backup" before it is rewritten, and keeps its permission bits. Nothing is kept between calls.
// Every operation blocks on files and child processes, so the app calls them off its loop; none throws.
namespace quorvello::AIConnect {

// How an agent starts the MCP server.
struct ServerCommand {
    std::string command;
    std::vector<std::string> args;
    bool operator==(const ServerCommand&) const = default;
};

// The command-line link with "mcp" when it points at this executable; else the executable (the one in
// /Applications when it cannot be told) with "cli", "mcp".
ServerCommand serverCommand();

// How long one call of Claude Code's command-line tool may take; then it is ended and the call counts as failed.
inline constexpr Duration claudeLimit = std::chrono::seconds(60);

// Claude Code's executable: the first of ~/.claude/local/claude, ~/.local/bin/claude, /opt/homebrew/bin/claude,
// /usr/local/bin/claude and ~/.npm-global/bin/claude that is an executable file.
std::optional<std::string> claudeCodeBinary();
// Its executable exists, or ~/.claude.json does.
bool claudeCodeInstalled();
// ~/.claude.json is a JSON object whose "mcpServers" object holds "quorvello"; false on any failure.
bool claudeCodeConnected();
// Registers the server through Claude Code's tool (ended after `limit`), else in ~/.claude.json, and installs the
// status hooks running `hookCommand`, whatever became of the registration. Two sentences for the person: what
// became of each.
std::string connectClaudeCode(const ServerCommand& server, const std::string& hookCommand,
                              Duration limit = claudeLimit);

// The machine's /Applications/Claude.app exists.
bool claudeAppInstalled();
// As claudeCodeConnected, for the Claude app's file.
bool claudeAppConnected();
// Registers the server with the Claude app; one sentence for the person.
std::string connectClaudeApp(const ServerCommand& server);

// The folder ~/.codex exists.
bool codexInstalled();
// ~/.codex/config.toml is UTF-8 text with the program's table or a hand-written entry; false when it cannot be read.
bool codexConnected();
// Registers the server in Codex's config, unless an entry was written there by hand; one sentence for the person.
// The new text must be TOML holding what the file held but for the entry, or it is not written.
std::string connectCodex(const ServerCommand& server);

// Removes every registration and the hooks; failures are ignored, so the removal of the setup never stops on it.
void disconnectAll(Duration limit = claudeLimit);

// Codex's config, line by line (lines are the text split at line feeds). A table header is a line that begins,
// blanks and tabs trimmed, with "[" ("[[" for an array of tables); a table's name is what stands between the
// brackets, without blanks and quotes. A table runs to the next header, whichever kind; lines inside a multi-line
// value are no headers.

// The lines [first, end) of the program's table, "[mcp_servers.quorvello]": the first such table; nothing when there
// is none.
struct LineRange {
    std::size_t first;
    std::size_t end;
    bool operator==(const LineRange&) const = default;
};
std::optional<LineRange> codexQuorvelloRange(std::span<const std::string_view> lines);
// Whether the entry was written by hand: a key "mcp_servers.quorvello" (or a dotted key below it) at the top level,
// or "quorvello" (or below it) in the table "mcp_servers"; an inline table or dotted keys, not the program's table.
bool codexInlineQuorvello(std::string_view text);
// The text with the program's table holding exactly one command line and one args line for the server: each value
// (all its lines) replaced, a missing one inserted right after the header (the command first), every other line as
// it was; the table appended after one empty line when there is none.
std::string codexUpdated(std::string_view text, const std::string& command, const std::vector<std::string>& args);
// The text without the program's table and its sub-tables ("[mcp_servers.quorvello.env]" and the like); the text
// as it is when it has no table of the program's.
std::string codexWithout(std::string_view text);
// The text as a TOML basic string: between double quotes, with backslash escapes for quotes, backslashes and
// control characters.
std::string tomlQuoted(std::string_view text);

} // namespace quorvello::AIConnect
