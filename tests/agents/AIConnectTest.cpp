// Registering the MCP server in the agents' files of a HOME of the test's own: Claude Code through a fake of its
// tool that logs its arguments (and through ~/.claude.json when the tool fails, hangs or is missing), the Claude
// app's and Codex's files with their failures and backups, the checks, and removing everything again.
#include "agents/AIConnect.h"

#include "agents/AIConnectFiles.h"
#include "agents/AgentConnect.h"
#include "agents/ClaudeHooks.h"
#include "agents/ClaudeSettings.h"
#include "host/Fakes.h"
#include "support/Prelude.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <span>

namespace quorvello {
namespace {

using namespace testing::prelude;

// The two ways to start the server: the link takes `mcp` directly, while the bundle's executable
// needs `cli` before it.
const AIConnect::ServerCommand linked{"/usr/local/bin/quorvello", {"mcp"}};
const AIConnect::ServerCommand bundled{"/Applications/Quorvello.app/Contents/MacOS/Quorvello", {"cli", "mcp"}};
// The line ends in `exit 0`, so the hook succeeds even when the link is missing.
const std::string hookLine =
    "[ -x '/usr/local/bin/quorvello' ] && '/usr/local/bin/quorvello' event claude-code; exit 0";
// The leading blank lets this be appended to the sentence about the server.
const std::string hooksAdded = " It now tells Quorvello when it's working, waiting for you, or done (new sessions).";
const std::string codexAdded = "Added to Codex (~/.codex/config.toml). New sessions can use Quorvello.";
const std::string appAdded = "Added to the Claude app. Restart it to pick Quorvello up.";
// Both the full content of a fresh config and the block looked for in larger ones, so its line
// breaks count.
const std::string codexTable = "[mcp_servers.quorvello]\ncommand = \"/usr/local/bin/quorvello\"\nargs = [\"mcp\"]\n";

unsigned modeOf(const fs::path& file)
{
    struct stat status {};
    // The mask drops the file type and keeps the permission bits. A file that can't be examined
    // gives 0, which matches none of the modes expected below.
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

Json readJson(const fs::path& file)
{
    return Json::parse(readText(file));
}

// Whether the sentence is the expected one; an expected text that ends in ": " or "(" is followed by the reason.
bool says(const std::string& sentence, const std::string& expected)
{
    // The reason's wording isn't fixed here, but there has to be one: "Couldn't write x: " on its
    // own fails, and with any text after it passes.
    if (expected.ends_with(": ") || expected.ends_with("("))
        return sentence.starts_with(expected) && sentence.size() > expected.size();
    return sentence == expected;
}

// Every file below the folder with what it holds (a folder holds "/").
std::map<std::string, std::string> tree(const fs::path& folder)
{
    // Comparing two of these maps shows files that were added, removed or altered, including a
    // stray backup. Permissions and times are not part of it.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_directory() ? "/" : readText(entry.path());
    return files;
}

class AIConnectFiles : public ::testing::Test {
protected:
    fs::path inHome(const std::string& relative) const { return home.path() / relative; }
    fs::path claudeJson() const { return inHome(".claude.json"); }
    fs::path appFile() const { return inHome("Library/Application Support/Claude/claude_desktop_config.json"); }
    fs::path codexFile() const { return inHome(".codex/config.toml"); }
    // The suffix goes after the whole name, so config.toml becomes config.toml.quorvello-backup.
    fs::path backupOf(const fs::path& file) const { return file.string() + ".quorvello-backup"; }

    // A Claude Code tool at `where` that logs its arguments, one call a line, then runs `then` (a shell line).
    void fakeClaude(const std::string& then, const std::string& where = ".local/bin/claude") const
    {
        // Brackets mark where each argument begins and ends, so a path with blanks can't be
        // mistaken for two. The call is logged before `then` runs, so even a call that fails or
        // hangs leaves its line, and `then` can still look at "$2" and set the exit status.
        writeText(inHome(where),
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$HOME/claude-calls\"\n"
                  "echo >> \"$HOME/claude-calls\"\n"
                      + then + "\n",
                  fs::perms(0755));
    }
    std::string claudeCalls() const { return readText(inHome("claude-calls")); }

    // A file that cannot be edited, made by `make`, and what the sentence says of it.
    struct Unfit {
        // Named in the failure message, to tell which case went wrong.
        const char* what;
        std::function<void()> make;
        // In the form says() takes: complete, or ending in ": " or "(" when a reason follows.
        std::string sentence;
    };
    // Each unfit file, made afresh in place of the home's `folder`, is left as it was, with all of the home, and
    // `connect` says why.
    void expectLeftAsItWas(std::span<const Unfit> unfit, const std::string& folder,
                           const std::function<std::string()>& connect) const
    {
        for (const Unfit& c : unfit) {
            // Removing the folder first clears what the previous case left, such as a folder
            // standing where the file belongs.
            fs::remove_all(inHome(folder));
            c.make();
            // The picture is taken after make() and before the attempt, so the comparison catches
            // whatever the attempt itself leaves behind, half-written files and backups included.
            const auto before = tree(home.path());
            const std::string sentence = connect();
            EXPECT_TRUE(says(sentence, c.sentence)) << c.what << ": " << sentence;
            EXPECT_EQ(tree(home.path()), before) << c.what;
        }
    }

    testing::TempHome home;
    // Declared before the two variables below, which take their values from it.
    testing::TempDir root{"quorvello-machine"};
    testing::ScopedEnv machine{"QUORVELLO_ROOT", root.path().string()};
    // Codex's own variable plays no part in where the server is registered.
    testing::ScopedEnv codexHome{"CODEX_HOME", (root.path() / "elsewhere").string()};
};

TEST_F(AIConnectFiles, TheServerCommandIsTheLinkWhenItLeadsToThisExecutable)
{
    // The executable is placed below the test's root, where the link is looked for as well, so the
    // machine's real files play no part.
    FakeMainBundle bundle;
    bundle.executable = (root.path() / "Applications/Quorvello.app/Contents/MacOS/Quorvello").string();
    ScopedHost host({.mainBundle = &bundle});
    const auto link = root.path() / "usr/local/bin/quorvello";
    // Without a link, the command is the bundle's own executable.
    EXPECT_EQ(AIConnect::serverCommand(), (AIConnect::ServerCommand{*bundle.executable, {"cli", "mcp"}}));
    fs::create_directories(link.parent_path());
    // A link to some other program must not be taken for ours, so the answer stays the same.
    fs::create_symlink("/elsewhere/Quorvello", link);
    EXPECT_EQ(AIConnect::serverCommand(), (AIConnect::ServerCommand{*bundle.executable, {"cli", "mcp"}}));
    fs::remove(link);
    // Now the link leads to this executable, and the shorter command through the link is chosen.
    fs::create_symlink(*bundle.executable, link);
    EXPECT_EQ(AIConnect::serverCommand(), (AIConnect::ServerCommand{link.string(), {"mcp"}}));
    fs::remove(link);
    // When the executable isn't known, the usual place in the Applications folder is the fallback.
    bundle.executable.reset();
    EXPECT_EQ(AIConnect::serverCommand().command,
              (root.path() / "Applications/Quorvello.app/Contents/MacOS/Quorvello").string());
}

TEST_F(AIConnectFiles, ClaudeCodesToolRegistersTheServerAsTheCommandAndItsArguments)
{
    fakeClaude("exit 0");
    for (const auto& server : {linked, bundled}) {
        // The log is cleared for each server, so the comparison below sees the calls of this round
        // alone.
        fs::remove(inHome("claude-calls"));
        EXPECT_EQ(AIConnect::connectClaudeCode(server, hookLine),
                  "Added to Claude Code for all projects." + hooksAdded);
        // Everything after `--` belongs to the server's command, not to the tool's own options.
        // For the bundle the line ends in the executable's path followed by [cli][mcp].
        std::string add = "[mcp][add][--scope][user][quorvello][--][" + server.command + "]";
        for (const auto& arg : server.args)
            add += "[" + arg + "]";
        // The old entry is removed before the new one is added, and those are the only two calls.
        EXPECT_EQ(claudeCalls(), "[mcp][remove][--scope][user][quorvello]\n" + add + "\n");
    }
    // The fake writes no such file, so one found here would have come from the program editing it
    // in spite of the tool's success.
    EXPECT_FALSE(fs::exists(claudeJson())) << "the tool keeps its own file";
    // The hooks are installed by the program as well; the tool's log shows no call for them.
    EXPECT_TRUE(ClaudeHooks::installed(hookLine));
}

TEST_F(AIConnectFiles, WithoutAWorkingToolClaudeCodesFileIsEdited)
{
    // The entry has the same shape as the one the real tool stores.
    const Json entry = {{"type", "stdio"}, {"command", linked.command}, {"args", linked.args}, {"env", Json::object()}};
    struct Case {
        const char* what;
        std::function<void()> tool;
    };
    // "$2" is the word after `mcp`, so the removal still succeeds and only the add fails or hangs.
    // The hanging shell writes down its process number and then becomes `sleep` through `exec`,
    // which keeps that number, so the test can later ask about the very process that hung.
    const Case cases[] = {
        {"no tool", [] {}},
        {"a failing add", [&] { fakeClaude("[ \"$2\" = add ] && exit 1; exit 0"); }},
        {"a hanging add", [&] { fakeClaude("[ \"$2\" = add ] && { echo $$ > \"$HOME/hanging\"; exec sleep 300; }"); }},
        {"a tool that is no executable", [&] { writeText(inHome(".local/bin/claude"), "#!/bin/sh\nexit 0\n"); }},
    };
    for (const auto& c : cases) {
        // Tool and file are both cleared, so each case starts without anything from the one
        // before.
        fs::remove_all(inHome(".local"));
        fs::remove(claudeJson());
        c.tool();
        // The limit of 300 ms lets the hanging case end soon, although its `sleep` would last 300
        // seconds.
        EXPECT_EQ(AIConnect::connectClaudeCode(linked, hookLine, 300ms),
                  "Added to Claude Code (~/.claude.json)." + hooksAdded)
            << c.what;
        EXPECT_EQ(readJson(claudeJson()), (Json{{"mcpServers", {{"quorvello", entry}}}})) << c.what;
        // A file made anew is readable and writable by its owner alone, and there was no earlier
        // content to back up.
        EXPECT_EQ(modeOf(claudeJson()), 0600u) << c.what;
        EXPECT_FALSE(fs::exists(backupOf(claudeJson()))) << c.what;
    }
    const pid_t hanging = std::stoi(readText(inHome("hanging")));
    // Signal 0 sends nothing and only asks whether the process exists. One that has ended but was
    // not yet waited for would still count as existing, so this also shows that it was collected.
    EXPECT_NE(::kill(hanging, 0), 0) << "the hanging tool was ended";

    // An array is valid JSON but has no place for the entry, so it gets the same answer as broken
    // text. The hooks live in another file and are still added.
    writeText(claudeJson(), "[1, 2]");
    EXPECT_EQ(AIConnect::connectClaudeCode(linked, hookLine),
              ".claude.json isn't valid JSON, so I left it alone." + hooksAdded);
    EXPECT_EQ(readText(claudeJson()), "[1, 2]");

    fs::remove(claudeJson());
    // The reverse case: the server's entry goes in, but the settings file breaks off in the
    // middle, so the sentence reports one success and one failure.
    writeText(inHome(".claude/settings.json"), "{\"hooks\": ");
    EXPECT_EQ(AIConnect::connectClaudeCode(linked, hookLine),
              "Added to Claude Code (~/.claude.json). Couldn't add its status hooks: "
              "Couldn't read ~/.claude/settings.json (it isn't plain JSON), so nothing was changed.");
}

TEST_F(AIConnectFiles, TheClaudeAppsFileKeepsTheRestAndIsBackedUpWithItsPermissions)
{
    // The file holds another key, another server and an old entry of ours, so the test can tell
    // replacing the entry from rewriting the file.
    const std::string old = "{\"globalShortcut\": \"Alt+Space\", \"mcpServers\": {\"docs\": {\"command\": \"d\"}, "
                            "\"quorvello\": {\"command\": \"/old\"}}}";
    writeText(appFile(), old, fs::perms(0640));
    EXPECT_EQ(AIConnect::connectClaudeApp(bundled), appAdded);
    // Only the entry changes, in place.
    EXPECT_EQ(readText(appFile()), "{\"globalShortcut\": \"Alt+Space\", \"mcpServers\": {\"docs\": {\"command\": \"d\"}, "
                                   "\"quorvello\": {\"command\": "
                                       + Json(bundled.command).dump() + ", \"args\": " + Json(bundled.args).dump() + "}}}");
    // The backup holds the text from before the edit, byte for byte.
    EXPECT_EQ(readText(backupOf(appFile())), old);
    // 0640 is neither the mode of a new file nor an accident: the edited file and its backup both
    // have to take it over from the original.
    EXPECT_EQ(modeOf(appFile()), 0640u);
    EXPECT_EQ(modeOf(backupOf(appFile())), 0640u);
}

TEST_F(AIConnectFiles, AJsonFileThatCannotBeEditedIsLeftAsItWasAndTheSentenceSaysWhy)
{
    // The sentences name the file without its folder.
    const std::string name = "claude_desktop_config.json";
    const std::string notJson = name + " isn't valid JSON, so I left it alone.";
    // A folder in the file's place can't be read or overwritten by anyone, root included, whereas
    // permission bits wouldn't stop root. The byte \xff appears in no valid UTF-8. The last case
    // puts a plain file where "Application Support" should be, so the folder below it can't be
    // made.
    const Unfit unfit[] = {
        {"an array", [&] { writeText(appFile(), "[]"); }, notJson},
        {"not JSON", [&] { writeText(appFile(), "{\"mcpServers\": "); }, notJson},
        {"not UTF-8", [&] { writeText(appFile(), "{\"a\": \"\xff\"}"); }, notJson},
        {"unreadable", [&] { fs::create_directories(appFile()); }, "Couldn't read " + name + ", so I left it alone."},
        {"a backup that cannot be written",
         [&] {
             // The content is fine here, so the backup is the only thing that can fail.
             writeText(appFile(), "{}");
             fs::create_directories(backupOf(appFile()));
         },
         "Couldn't save a backup of " + name + ", so I left it alone."},
        {"a folder that cannot be made",
         [&] { writeText(appFile().parent_path().parent_path(), "a file where the folder goes"); },
         "Couldn't write " + name + ": "},
    };
    // Each case lies below Library, so that is the folder cleared between them.
    expectLeftAsItWas(unfit, "Library", [] { return AIConnect::connectClaudeApp(linked); });
}

TEST_F(AIConnectFiles, AJsonFileChangedDuringTheEditIsNotOverwritten)
{
    // Both starts matter: a file that changes during the edit, and one that appears only after it
    // was found missing.
    for (const bool existed : {true, false}) {
        fs::remove(claudeJson());
        if (existed)
            writeText(claudeJson(), "{\"numStartups\": 1}");
        // The callback runs between reading and writing. It makes the program's change in memory
        // and at the same time plays another program saving the file.
        const std::string sentence = AIConnect::editJSON(claudeJson(), "done", [&](Json& settings) {
            settings["mcpServers"] = Json::object();
            writeText(claudeJson(), "{\"numStartups\": 2}");   // Claude Code saves meanwhile
        });
        EXPECT_EQ(sentence, "Couldn't write .claude.json: it changed while I was editing it; try again.");
        // The other program's 2 must remain; the change made in memory is dropped, not merged.
        EXPECT_EQ(readText(claudeJson()), "{\"numStartups\": 2}");
    }
}

TEST_F(AIConnectFiles, CodexsConfigGetsTheTableWithABackupOfWhatItHeld)
{
    // With no config there, the folder and the file are made, and the table is all it holds.
    EXPECT_EQ(AIConnect::connectCodex(linked), codexAdded);
    EXPECT_EQ(readText(codexFile()), codexTable);
    EXPECT_EQ(modeOf(codexFile()), 0600u);
    EXPECT_FALSE(fs::exists(backupOf(codexFile()))) << "nothing to back up";
    // CODEX_HOME points to this folder, so its absence shows that the variable was not followed.
    EXPECT_FALSE(fs::exists(root.path() / "elsewhere"));

    // This time the config exists and already has our table, with other settings before it and a
    // wider mode.
    const std::string old = "model = \"o3\"\n" + codexTable;
    writeText(codexFile(), old, fs::perms(0640));
    EXPECT_EQ(AIConnect::connectCodex(bundled), codexAdded);
    // The old table is replaced where it stood, not joined by a second one, and the model line is
    // kept.
    EXPECT_EQ(readText(codexFile()), "model = \"o3\"\n[mcp_servers.quorvello]\ncommand = \"" + bundled.command
                                         + "\"\nargs = [\"cli\", \"mcp\"]\n");
    EXPECT_EQ(readText(backupOf(codexFile())), old);
    EXPECT_EQ(modeOf(codexFile()), 0640u);
    EXPECT_EQ(modeOf(backupOf(codexFile())), 0640u);
}

TEST_F(AIConnectFiles, CodexsConfigIsLeftAsItWasWhenItCannotBeEditedSafely)
{
    // The inline table is the subtle case: a search by lines doesn't find an entry in it, yet
    // adding [mcp_servers.quorvello] would define mcp_servers a second time, which TOML forbids.
    // The result has to be parsed before it is written for this to be noticed. The config without
    // a value after `model =` is different: it is invalid from the start, so its sentence blames
    // the file and not the addition.
    const Unfit unfit[] = {
        {"an entry written by hand", [&] { writeText(codexFile(), "mcp_servers.quorvello.command = \"/mine\"\n"); },
         "Codex already has an quorvello entry written by hand; left it as it is."},
        {"unreadable", [&] { fs::create_directories(codexFile()); },
         "Couldn't read ~/.codex/config.toml, so I left it alone."},
        {"not UTF-8", [&] { writeText(codexFile(), "model = \"\xff\"\n"); },
         "Couldn't read ~/.codex/config.toml, so I left it alone."},
        {"not TOML", [&] { writeText(codexFile(), "model = \n"); },
         "Couldn't write Codex's config: it isn't valid TOML ("},
        {"an entry the line rules do not see",
         [&] { writeText(codexFile(), "mcp_servers = { quorvello = { command = \"/mine\" } }\n"); },
         "Couldn't write Codex's config: adding Quorvello's entry would make it invalid TOML ("},
        {"a backup that cannot be written",
         [&] {
             // Valid content again, so that the attempt gets as far as the backup.
             writeText(codexFile(), "model = \"o3\"\n");
             fs::create_directories(backupOf(codexFile()));
         },
         "Couldn't write Codex's config: "},
    };
    expectLeftAsItWas(unfit, ".codex", [] { return AIConnect::connectCodex(linked); });
}

TEST_F(AIConnectFiles, ChecksFindTheEntriesAndAnswerFalseOnAnyFailure)
{
    // An empty entry is enough to count, but it has to be a key of an object called mcpServers at
    // the top level. The last text lacks its closing brace, so the entry doesn't count although it
    // can be seen in it.
    const std::pair<std::string, bool> jsonCases[] = {
        {"{\"mcpServers\": {\"quorvello\": {}}}", true},
        {"{\"mcpServers\": {\"docs\": {}}}", false},
        {"{\"mcpServers\": [\"quorvello\"]}", false},
        {"{\"quorvello\": {}}", false},
        {"[{\"mcpServers\": {\"quorvello\": {}}}]", false},
        {"{\"mcpServers\": {\"quorvello\": {}}", false},
    };
    // Both files keep their servers in the same shape, so each text is tried on both.
    for (const auto& [text, connected] : jsonCases) {
        writeText(claudeJson(), text);
        writeText(appFile(), text);
        EXPECT_EQ(AIConnect::claudeCodeConnected(), connected) << text;
        EXPECT_EQ(AIConnect::claudeAppConnected(), connected) << text;
    }
    // Here an inline table counts as well as a table under its own heading, so the check goes by
    // the parsed config. An invalid byte makes the whole file count as not connected.
    const std::pair<std::string, bool> codexCases[] = {
        {codexTable, true},
        {"[mcp_servers]\nquorvello = { command = \"/mine\" }\n", true},
        {"[mcp_servers.docs]\ncommand = \"d\"\n", false},
        {"[mcp_servers.quorvello]\n\xff", false},
    };
    for (const auto& [text, connected] : codexCases) {
        writeText(codexFile(), text);
        EXPECT_EQ(AIConnect::codexConnected(), connected) << text;
    }
    // Last, the files are gone altogether, which has to be false and not an error.
    fs::remove_all(inHome(".codex"));
    fs::remove_all(inHome("Library"));
    fs::remove(claudeJson());
    EXPECT_FALSE(AIConnect::codexConnected());
    EXPECT_FALSE(AIConnect::claudeAppConnected());
    EXPECT_FALSE(AIConnect::claudeCodeConnected());
}

TEST_F(AIConnectFiles, ClaudeCodeIsFoundAtItsInstallersPlacesInOrder)
{
    // An empty home and machine root have none of the three.
    EXPECT_FALSE(AIConnect::claudeCodeInstalled());
    EXPECT_FALSE(AIConnect::codexInstalled());
    EXPECT_FALSE(AIConnect::claudeAppInstalled());

    // Listed from last choice to first. Each place is filled while the earlier ones remain, so
    // every new one has to win over all those before it: .claude/local/claude is written last and
    // is preferred to the other four.
    const std::vector<fs::path> places = {inHome(".npm-global/bin/claude"), root.path() / "usr/local/bin/claude",
                                          root.path() / "opt/homebrew/bin/claude", inHome(".local/bin/claude"),
                                          inHome(".claude/local/claude")};
    // A file without the executable bit doesn't count as the tool.
    writeText(places[0], "not executable");
    EXPECT_FALSE(AIConnect::claudeCodeBinary());
    for (const auto& place : places) {
        writeText(place, "#!/bin/sh\n", fs::perms(0755));
        EXPECT_EQ(AIConnect::claudeCodeBinary(), place.string());
    }
    EXPECT_TRUE(AIConnect::claudeCodeInstalled());
    // With all the tools gone, .claude.json alone still shows that Claude Code has been used here.
    for (const auto& place : places)
        fs::remove(place);
    writeText(claudeJson(), "{}");
    EXPECT_TRUE(AIConnect::claudeCodeInstalled());

    // For Codex its folder is enough, and for the Claude app its bundle in Applications.
    fs::create_directories(inHome(".codex"));
    EXPECT_TRUE(AIConnect::codexInstalled());
    fs::create_directories(root.path() / "Applications/Claude.app");
    EXPECT_TRUE(AIConnect::claudeAppInstalled());
}

TEST_F(AIConnectFiles, ClaudeCodeCountsAsConnectedOnlyWithItsHooksRunningTheCommand)
{
    const AgentConnect::Commands commands{linked, hookLine};
    // The server is registered, but no hooks exist yet: installed, not connected. Claude Code is
    // the first link that check() returns.
    writeText(claudeJson(), "{\"mcpServers\": {\"quorvello\": {}}}");
    EXPECT_EQ(AgentConnect::check(commands)[0], (AgentConnect::Link{.installed = true, .connected = false}));
    // install() returns an error when it fails, so false means that it worked.
    ASSERT_FALSE(ClaudeHooks::install("[ -x '/elsewhere' ] && '/elsewhere' cli event claude-code; exit 0"));
    EXPECT_FALSE(AgentConnect::check(commands)[0].connected) << "the hooks run another command";
    // Installing again with the expected line is all that changes, and it makes the difference.
    ASSERT_FALSE(ClaudeHooks::install(hookLine));
    EXPECT_TRUE(AgentConnect::check(commands)[0].connected);
}

TEST_F(AIConnectFiles, RemovalOnAHomeWhereNothingWasConnectedWritesNothing)
{
    // The fake logs its calls into the same home, so the comparison of the trees below would also
    // show a needless call of the tool.
    fakeClaude("exit 0");
    writeText(claudeJson(), "{\"mcpServers\": {\"docs\": {}}}");
    // This hook is the user's own and must not be taken for one of ours.
    writeText(inHome(".claude/settings.json"), "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", "
                                               "\"command\": \"say done\"}]}]}}");
    writeText(appFile(), "{}");
    // An entry written by hand is not ours to remove, just as connecting refuses to replace it.
    writeText(codexFile(), "mcp_servers.quorvello.command = \"/mine\"\n");
    const auto before = tree(home.path());
    AIConnect::disconnectAll();
    EXPECT_EQ(tree(home.path()), before);

    // A home with nothing in it must stay that way: no folders, no empty files, no backups.
    testing::TempHome clean;
    AIConnect::disconnectAll();
    EXPECT_TRUE(fs::is_empty(clean.path()));
}

TEST_F(AIConnectFiles, RemovalTakesEveryEntryAndHookButNothingElse)
{
    // The user's own hook sits under Stop, and a setting unrelated to hooks is there too; both
    // have to come back unchanged.
    const std::string userSettings = "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", "
                                     "\"command\": \"say done\"}]}]}, \"model\": \"opus\"}";
    writeText(inHome(".claude/settings.json"), userSettings);
    writeText(claudeJson(), "{\"numStartups\": 3, \"mcpServers\": {}}");
    writeText(appFile(), "{\"mcpServers\": {\"docs\": {\"command\": \"d\"}}}");
    writeText(codexFile(), "model = \"o3\"\n");
    // No tool is installed yet, so the entry goes into the file. The fake comes later, for the
    // removal.
    ASSERT_EQ(AIConnect::connectClaudeCode(linked, hookLine),
              "Added to Claude Code (~/.claude.json)." + hooksAdded);
    ASSERT_EQ(AIConnect::connectClaudeApp(linked), appAdded);
    ASSERT_EQ(AIConnect::connectCodex(linked), codexAdded);
    // A table below our entry belongs to it and has to go with it, while the profile after it
    // marks where the removal must stop.
    writeText(codexFile(),
              readText(codexFile()) + "\n[mcp_servers.quorvello.env]\nTOKEN = \"t\"\n\n[profiles.fast]\nmodel = \"o4\"\n");
    // Kept to compare with the backup, which has to show the config as it was just before the
    // removal, not before the connection.
    const std::string codexBefore = readText(codexFile());
    // A tool whose removal leaves the entry: the file is edited then.
    fakeClaude("exit 0");

    AIConnect::disconnectAll();
    // The tool is called once, to remove, but its success alone isn't believed: the entry is still
    // in the file, and the next line shows it gone.
    EXPECT_EQ(claudeCalls(), "[mcp][remove][--scope][user][quorvello]\n");
    // The empty mcpServers was there at the start and stays, as does the count.
    EXPECT_EQ(readJson(claudeJson()), (Json{{"numStartups", 3}, {"mcpServers", Json::object()}}));
    // Compared as parsed JSON, so the layout of the text may differ.
    EXPECT_EQ(readJson(inHome(".claude/settings.json")), Json::parse(userSettings));
    EXPECT_EQ(readJson(appFile()), Json::parse("{\"mcpServers\": {\"docs\": {\"command\": \"d\"}}}"));
    // Here the text itself counts: our table and its env table are gone, and one blank line
    // separates what is left.
    EXPECT_EQ(readText(codexFile()), "model = \"o3\"\n\n[profiles.fast]\nmodel = \"o4\"\n");
    EXPECT_EQ(readText(backupOf(codexFile())), codexBefore);
    EXPECT_FALSE(AIConnect::claudeCodeConnected() || AIConnect::claudeAppConnected() || AIConnect::codexConnected());
}

} // namespace
} // namespace quorvello
