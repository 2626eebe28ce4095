// `quorvello connect` on a machine with the app installed and set up, for a person who has Codex, Claude Code's tool
// and the Claude app: every agent gets the server through the command-line link, Claude Code its hooks too; a
// second connect rewrites the same files; an entry written by hand is left alone.
#include "InstalledApp.h"

#include "agents/ClaudeHooks.h"
#include "support/AgentHome.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;

// The files below HOME with what they hold; without the backups when asked.
std::map<std::string, std::string> filesIn(const fs::path& home, bool backups)
{
    // Keys are paths relative to home, so maps taken at different moments compare directly, and a
    // file added, removed or altered makes them unequal.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file() && (backups || !entry.path().string().ends_with(".quorvello-backup")))
            files[fs::relative(entry.path(), home).string()] = readText(entry.path());
    return files;
}

class ConnectAgentsOnMachine : public ::testing::Test, protected testing::InstalledApp {};

// Works in three stages on one HOME, each relying on what the last one left: a first connect, a
// repeat compared with a snapshot of the first, then a connect for Codex alone over a handwritten
// entry.
TEST_F(ConnectAgentsOnMachine, ConnectRegistersWithEveryAgentAndAgainWithTheSameEntries)
{
    setUp();
    testing::installAgents(home.path(), machine.root());
    const std::string link = machine.path("/usr/local/bin/quorvello");

    const auto first = quorvello({"connect"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "Claude Code: Added to Claude Code for all projects. It now tells Quorvello when it's "
                         "working, waiting for you, or done (new sessions).\n"
                         "Codex: Added to Codex (~/.codex/config.toml). New sessions can use Quorvello.\n"
                         "Claude app: Added to the Claude app. Restart it to pick Quorvello up.\n");
    // One line per call, one bracket per argument. The remove comes before the add, so a repeated
    // connect replaces the entry instead of meeting an existing one.
    EXPECT_EQ(testing::claudeCalls(home.path()), "[mcp][remove][--scope][user][quorvello]\n"
                                                 "[mcp][add][--scope][user][quorvello][--][" + link + "][mcp]\n");
    const Json claudeCode = Json::parse(readText(home.path() / ".claude.json"));
    EXPECT_EQ(claudeCode["mcpServers"]["quorvello"],
              (Json{{"type", "stdio"}, {"command", link}, {"args", {"mcp"}}, {"env", Json::object()}}));
    EXPECT_EQ(readText(home.path() / ".codex/config.toml"),
              "[mcp_servers.quorvello]\ncommand = \"" + link + "\"\nargs = [\"mcp\"]\n");
    // This file is compared whole, so any further key in it would fail, while .claude.json above
    // is checked for its one entry.
    const Json app =
        Json::parse(readText(home.path() / "Library/Application Support/Claude/claude_desktop_config.json"));
    EXPECT_EQ(app, (Json{{"mcpServers", {{"quorvello", {{"command", link}, {"args", {"mcp"}}}}}}}));
    EXPECT_TRUE(ClaudeHooks::installed(ClaudeHooks::currentCommand())) << "the five hooks run the link";

    const auto connected = filesIn(home.path(), false);
    const auto again = quorvello({"connect"});
    EXPECT_EQ(again.out, first.out);
    // The log holds a remove and an add after the first connect, so after the second it must read
    // remove, add, remove, add.
    const std::string calls = connected.at("claude-calls");
    EXPECT_EQ(testing::claudeCalls(home.path()), calls + calls) << "the same calls again";
    auto now = filesIn(home.path(), false);
    // The log grows with each connect, so it is taken out of both maps before they are compared;
    // it has had its own check above.
    auto before = connected;
    now.erase("claude-calls");
    before.erase("claude-calls");
    EXPECT_EQ(now, before) << "nothing but the backups changed";
    // The second connect backs up what the first one wrote, so each backup equals the snapshot.
    // The suffix follows the full name, as in config.toml.quorvello-backup.
    for (const std::string file : {".claude/settings.json", ".codex/config.toml",
                                   "Library/Application Support/Claude/claude_desktop_config.json"})
        EXPECT_EQ(readText(home.path() / (file + ".quorvello-backup")), before.at(file)) << file;

    const fs::path config = home.path() / ".codex/config.toml";
    // An inline table names the same TOML key as the [mcp_servers.quorvello] header that connect
    // writes. Adding that header too would define the key twice, which TOML forbids.
    const std::string byHand = "[mcp_servers]\nquorvello = { command = \"/opt/mine/quorvello\", args = [\"mcp\"] }\n";
    testing::writeText(config, byHand);
    // Backups are included this time, since leaving the entry alone also means making or rewriting
    // no backup. Status 0 shows that this counts as success.
    const auto everything = filesIn(home.path(), true);
    const auto codex = quorvello({"connect", "codex"});
    EXPECT_EQ(codex.status, 0);
    EXPECT_EQ(codex.out, "Codex: Codex already has an quorvello entry written by hand; left it as it is.\n");
    EXPECT_EQ(filesIn(home.path(), true), everything);
}

} // namespace
} // namespace quorvello
