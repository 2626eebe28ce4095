// The registrations read by the agents' own command-line tools, cut off the network, in a HOME of the test's own:
// Codex lists the server from the config the program wrote, and Claude Code's tool takes the program's arguments
// and reads back both its own entry and the one the program writes into ~/.claude.json itself.
#include "agents/AIConnect.h"

#include "AgentPeers.h"
#include "core/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::canCutNetwork;
using testing::readText;
using testing::writeText;

// The build passes in the folder of installed Node packages; the real Claude Code tool is run from
// its .bin.
const std::string nodeModules = QUORVELLO_NODE_MODULES;
// A bundle path that needs quoting in every format: blanks, a double quote and a backslash.
const AIConnect::ServerCommand server{"/Applications/My \"Q\" \\ Apps/Quorvello.app/Contents/MacOS/Quorvello",
                                      {"cli", "mcp"}};
// The event is sent only if the link is executable, and the closing `exit 0` makes the hook
// succeed either way, so a removed program doesn't turn into a failing hook.
const std::string hookLine =
    "[ -x '/usr/local/bin/quorvello' ] && '/usr/local/bin/quorvello' event claude-code; exit 0";

class AIConnectPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test's body from running at all, so no tool is started
        // with the network within reach.
        if (!canCutNetwork())
            GTEST_SKIP() << "cutting the agents' tools off the network needs root";
    }

    // Claude Code's tool where the program looks for it, cut off the network.
    void installClaudeCode() const
    {
        // The wrapper hands on "$@" with each argument whole, which the server's path with its
        // blanks depends on. `exec` puts the tool in the shell's place, so its exit status is what
        // the program sees. The file must be executable to be taken for the tool.
        writeText(home.path() / ".local/bin/claude",
                  "#!/bin/sh\nexec /usr/bin/unshare -n " + Text::shellQuoted(nodeModules + "/.bin/claude")
                      + " \"$@\"\n",
                  fs::perms(0755));
    }
    testing::ProgramResult claude(const std::vector<std::string>& arguments) const
    {
        // The tool is started directly, not through the wrapper, so it can read entries back even
        // in a test that never installs it for the program. HOME leads it to the files of this
        // test.
        std::vector<std::string> argv = {"/usr/bin/unshare", "-n", nodeModules + "/.bin/claude"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testing::runProgram(argv, "",
                                   std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"});
    }
    Json claudeCodesEntry() const
    {
        // A missing key yields null here, which then differs from the expected entry.
        return Json::parse(readText(home.path() / ".claude.json"))["mcpServers"]["quorvello"];
    }

    testing::TempHome home;
    // Members are initialised in the order declared, and the variable below takes its value from
    // this folder, so the folder has to come first.
    testing::TempDir root{"quorvello-machine"};
    testing::ScopedEnv machine{"QUORVELLO_ROOT", root.path().string()};
};

// The servers Codex lists: name, command and arguments.
Json listedByCodex(const fs::path& home, const std::string& run, const std::string& config)
{
    const auto list = testing::codex(home, run, config, {"mcp", "list", "--json"});
    // A failure is returned as a string, so the comparison in the test fails and prints what the
    // tool said.
    if (list.status != 0)
        return "codex failed: " + list.err;
    Json listed = Json::array();
    for (const auto& entry : Json::parse(list.out))
        listed.push_back({entry["name"], entry["transport"]["command"], entry["transport"]["args"]});
    return listed;
}

TEST_F(AIConnectPeers, CodexListsTheServerFromTheWrittenConfig)
{
    const fs::path config = home.path() / ".codex/config.toml";
    // The config starts with a server that must survive and an old entry of ours in the harder
    // shape: arguments spread over lines, and a table of its own for the environment.
    writeText(config, "model = \"o3\"\n\n"
                      "[mcp_servers.docs]\ncommand = \"/bin/true\"\nargs = [\"--stdio\"]\n\n"
                      "[mcp_servers.quorvello]\ncommand = \"/old/quorvello\"\nargs = [\n  \"mcp\",\n]\n\n"
                      "[mcp_servers.quorvello.env]\nLOG = \"warn\"\n");
    ASSERT_EQ(AIConnect::connectCodex(server),
              "Added to Codex (~/.codex/config.toml). New sessions can use Quorvello.");
    // The new command and arguments come back exactly, quotes and backslash included, which shows
    // that the escaping in the written TOML is what Codex reads.
    EXPECT_EQ(listedByCodex(home.path(), "connected", readText(config)),
              (Json{{"docs", "/bin/true", {"--stdio"}}, {"quorvello", server.command, server.args}}));

    AIConnect::disconnectAll();
    // Only our entry is gone; the other server is still listed with its argument.
    EXPECT_EQ(listedByCodex(home.path(), "removed", readText(config)), (Json{{"docs", "/bin/true", {"--stdio"}}}));
}

TEST_F(AIConnectPeers, ClaudeCodesToolTakesTheServerAndReadsItBack)
{
    // With the tool in place the registration goes through it, as the words "for all projects" in
    // the sentence confirm.
    installClaudeCode();
    ASSERT_EQ(AIConnect::connectClaudeCode(server, hookLine),
              "Added to Claude Code for all projects. It now tells Quorvello when it's working, waiting for you, or "
              "done (new sessions).");
    // This is the entry as the tool stored it, so the arguments reached it unbroken.
    EXPECT_EQ(claudeCodesEntry(),
              (Json{{"type", "stdio"}, {"command", server.command}, {"args", server.args}, {"env", Json::object()}}));
    const auto read = claude({"mcp", "get", "quorvello"});
    EXPECT_EQ(read.status, 0) << read.err;
    // The line break at the end makes the match cover the whole command, not just the beginning of
    // a longer one.
    EXPECT_NE(read.out.find("Command: " + server.command + "\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Args: cli mcp\n"), std::string::npos) << read.out;

    AIConnect::disconnectAll();
    // The tool answers a name it doesn't know with a failing status.
    EXPECT_NE(claude({"mcp", "get", "quorvello"}).status, 0) << "removed through the tool";
    EXPECT_TRUE(Json::parse(readText(home.path() / ".claude.json"))["mcpServers"].empty());
}

TEST_F(AIConnectPeers, ClaudeCodeReadsTheEntryWrittenIntoItsFile)
{
    // No wrapper is installed here, so the program edits the file itself; the sentence names the
    // file instead of the projects.
    ASSERT_EQ(AIConnect::connectClaudeCode(server, hookLine),
              "Added to Claude Code (~/.claude.json). It now tells Quorvello when it's working, waiting for you, or "
              "done (new sessions).");
    const auto read = claude({"mcp", "get", "quorvello"});
    EXPECT_EQ(read.status, 0) << read.err;
    // The tool has to find the entry at user scope, the same place where its own `mcp add` would
    // put it.
    EXPECT_NE(read.out.find("Scope: User config"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Command: " + server.command + "\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Args: cli mcp\n"), std::string::npos) << read.out;
}

} // namespace
} // namespace quorvello
