/*
 * Chooses the command that starts the MCP server and registers, detects or removes its entry for
 * Claude Code and the Claude app. Both keep the entry in a JSON file under "mcpServers", so the
 * same small helpers look it up, set it and erase it. For Claude Code its own tool goes first, and
 * the file is edited directly only when the tool is missing or does not succeed. Files are read
 * anew at each check, so a check after a tool run sees what the tool did. disconnectAll also takes
 * away the status hooks and Codex's table.
 */
#include "agents/AIConnect.h"

#include "agents/AIConnectFiles.h"
#include "agents/ClaudeHooks.h"
#include "agents/ClaudeSettings.h"
#include "core/Files.h"
#include "core/JsonRead.h"
#include "host/SystemPaths.h"
#include "platform/Setup.h"
#include "platform/Shell.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>

namespace quorvello::AIConnect {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view entryName = "quorvello";

// Claude Code's tool's arguments that remove the program's entry from the user's settings.
std::vector<std::string> removal()
{
    return {"mcp", "remove", "--scope", "user", std::string(entryName)};
}

fs::path claudeCodeFile()
{
    return Files::home() / ".claude.json";
}

fs::path claudeAppFile()
{
    return Files::home() / "Library/Application Support/Claude/claude_desktop_config.json";
}

bool present(const fs::path& path)
{
    // With an error code given, a path that cannot be examined reads as absent instead of
    // throwing.
    std::error_code error;
    return fs::exists(path, error);
}

bool isExecutableFile(const fs::path& path)
{
    std::error_code error;
    // The file type is asked too, because a folder that may be entered also passes X_OK. Symbolic
    // links are followed, so a link to the tool counts.
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The file's "mcpServers" object holds the program's entry.
bool registeredIn(const fs::path& file)
{
    const auto settings = readJSON(file);
    const Json* servers = settings ? JsonRead::member(*settings, "mcpServers") : nullptr;
    return servers && servers->is_object() && servers->contains(entryName);
}

// Sets the program's entry in the settings' "mcpServers" (a new object when it holds none).
void setEntry(Json& settings, Json entry)
{
    // The servers are copied, changed and put back, so other servers' entries stay. A "mcpServers"
    // that is no object, such as a string, gives way to a new object.
    const Json* found = JsonRead::member(settings, "mcpServers");
    Json servers = found && found->is_object() ? *found : Json::object();
    servers[std::string(entryName)] = std::move(entry);
    settings["mcpServers"] = std::move(servers);
}

// Removes the program's entry from the settings' "mcpServers", which stays, empty or not.
void removeEntry(Json& settings)
{
    if (const Json* found = JsonRead::member(settings, "mcpServers"); found && found->is_object())
        settings["mcpServers"].erase(std::string(entryName));
}

// Runs a step of the removal; whatever fails in it does not stop the next.
void ignoringFailures(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

ServerCommand serverCommand()
{
    // The link needs only "mcp", while the executable needs "cli" before it.
    if (Setup::cliInstalled())
        return {SystemPaths::cliLink.resolved(), {"mcp"}};
    return {Setup::executablePath(), {"cli", "mcp"}};
}

std::optional<std::string> claudeCodeBinary()
{
    const fs::path home = Files::home();
    // PATH is not searched: a tool installed elsewhere is not found, and connecting then edits the
    // file.
    for (const fs::path& binary : {home / ".claude/local/claude", home / ".local/bin/claude",
                                   fs::path(SystemPaths::resolve("/opt/homebrew/bin/claude")),
                                   fs::path(SystemPaths::resolve("/usr/local/bin/claude")),
                                   home / ".npm-global/bin/claude"})
        if (isExecutableFile(binary))
            return binary.string();
    return std::nullopt;
}

bool claudeCodeInstalled()
{
    return claudeCodeBinary() || present(claudeCodeFile());
}

bool claudeCodeConnected()
{
    return registeredIn(claudeCodeFile());
}

std::string connectClaudeCode(const ServerCommand& server, const std::string& hookCommand, Duration limit)
{
    std::string message;
    if (const auto binary = claudeCodeBinary()) {
        // An earlier entry is taken out so that the add meets none of that name. The result is
        // ignored, since on a first connect there is nothing to remove.
        Shell::run(*binary, removal(), limit);
        // What follows "--" is the server's own command line: "mcp add --scope user quorvello --
        // <executable> cli mcp".
        std::vector<std::string> add{"mcp", "add", "--scope", "user", std::string(entryName), "--", server.command};
        add.insert(add.end(), server.args.begin(), server.args.end());
        if (Shell::run(*binary, add, limit).code == 0)
            message = "Added to Claude Code for all projects.";
    }
    // Still empty when there is no tool or its add failed.
    if (message.empty())
        message = editJSON(claudeCodeFile(), "Added to Claude Code (~/.claude.json).", [&](Json& settings) {
            setEntry(settings,
                     {{"type", "stdio"}, {"command", server.command}, {"args", server.args}, {"env", Json::object()}});
        });
    if (const auto failure = ClaudeHooks::install(hookCommand))
        return message + " Couldn't add its status hooks: " + *failure;
    return message + " It now tells Quorvello when it's working, waiting for you, or done (new sessions).";
}

bool claudeAppInstalled()
{
    return present(SystemPaths::claudeApp.resolved());
}

bool claudeAppConnected()
{
    return registeredIn(claudeAppFile());
}

std::string connectClaudeApp(const ServerCommand& server)
{
    return editJSON(claudeAppFile(), "Added to the Claude app. Restart it to pick Quorvello up.", [&](Json& settings) {
        setEntry(settings, {{"command", server.command}, {"args", server.args}});
    });
}

void disconnectAll(Duration limit)
{
    ignoringFailures([&] {
        if (!claudeCodeConnected())
            return;
        if (const auto binary = claudeCodeBinary())
            Shell::run(*binary, removal(), limit);
        // Asked again, because the tool may be missing or may have failed; the entry is then
        // erased from the file directly.
        if (claudeCodeConnected())
            editJSON(claudeCodeFile(), "", removeEntry);
    });
    ignoringFailures(ClaudeHooks::uninstall);
    ignoringFailures([] {
        // Checked first, since editJSON would otherwise create a missing file.
        if (claudeAppConnected())
            editJSON(claudeAppFile(), "", removeEntry);
    });
    ignoringFailures(disconnectCodex);
}

} // namespace quorvello::AIConnect
