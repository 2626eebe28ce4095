// Claude Code's own files as people write them, through connecting Quorvello (the server in ~/.claude.json and the
// hooks in ~/.claude/settings.json), "Approve everything" on and off, and disconnecting: each edit keeps the rest as
// Python's json reads it member by member, Claude Code's own tool reads what it left, and undoing gives back every
// byte.
#include "AgentPeers.h"

#include "agents/AIConnect.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"

#include "support/Failure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The claude command that the tests run comes from .bin under this directory, whose path is fixed
// when the test is compiled.
const std::string nodeModules = QUORVELLO_NODE_MODULES;
// The closing exit 0 makes the line succeed even when the -x test fails.
const std::string hookLine = "[ -x '/usr/local/bin/quorvello' ] && '/usr/local/bin/quorvello' event claude-code; exit 0";
const AIConnect::ServerCommand server{"/Applications/Quorvello.app/Contents/MacOS/Quorvello", {"cli", "mcp"}};

// One person's two files before any edit. They are kept as raw text rather than parsed JSON
// because the test ends by comparing bytes.
struct Files {
    const char* name;
    std::string settings;
    std::string claudeJson;
};

const std::vector<Files> people = {
    {"big integers",
     "{\n  \"model\": \"opus\",\n  \"cleanupPeriodDays\": 30,\n  \"feedbackSurveyState\": {\"lastShownTime\": "
     "12345678901234567890123, \"ratio\": 1.50E+3}\n}\n",
     "{\n  \"numStartups\": 12345678901234567890123,\n  \"mcpServers\": {\n    \"docs\": {\"type\": \"stdio\", "
     "\"command\": \"/bin/true\", \"args\": []}\n  }\n}\n"},
    {"duplicate keys",
     "{\"model\": \"opus\", \"model\": \"sonnet\", \"permissions\": {\"defaultMode\": \"plan\", \"allow\": "
     "[\"Bash(ls:*)\"], \"defaultMode\": \"acceptEdits\"}}",
     "{\"theme\": \"dark\", \"mcpServers\": {}, \"theme\": \"light\"}"},
    {"escapes",
     "{\n  \"env\": {\"GREETING\": \"caf\\u00e9 \\u2713 \\/ \\\"q\\\"\"},\n  \"model\": \"opus\"\n}",
     "{\n  \"mcpServers\": {\"docs\": {\"command\": \"\\/bin\\/true\", \"args\": [\"\\u002d-stdio\"]}}\n}"},
    {"tabs, carriage returns and no last line end",
     "{\r\n\t\"model\": \"opus\",\r\n\t\"permissions\": {\r\n\t\t\"allow\": [\r\n\t\t\t\"Bash(ls:*)\"\r\n\t\t]\r\n\t}\r\n}",
     "{\r\n\t\"mcpServers\": {},\r\n\t\"tipsHistory\": {\r\n\t\t\"new-user-warmup\": 1\r\n\t}\r\n}"},
    {"hooks of the person's own",
     "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"matcher\": \"\",\n        \"hooks\": [\n          {\n"
     "            \"type\": \"command\",\n            \"command\": \"say done\"\n          }\n        ]\n"
     "      }\n    ],\n    \"PreToolUse\": [\n      {\"matcher\": \"Bash\", \"hooks\": [{\"type\": \"command\", "
     "\"command\": \"~/bin/check\", \"timeout\": 5}]}\n    ]\n  }\n}\n",
     "{\"mcpServers\": {\"docs\": {\"command\": \"/bin/true\"}}}"},
    {"nothing yet", "{}", "{\"mcpServers\": {}}"},
};

class ClaudeFilesPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all, so Claude Code is not started
        // where it can't be cut off.
        if (!canCutNetwork())
            GTEST_SKIP() << "cutting Claude Code off the network needs root";
    }
    fs::path settingsFile() const { return AutoApprove::claudeSettingsFile(); }
    fs::path claudeJsonFile() const { return home.path() / ".claude.json"; }
    // Keeps a copy of the file as it is now.
    fs::path keep(const fs::path& file, const std::string& as) const
    {
        // copy_file fails when the target exists, so each copy needs a name of its own. The test
        // puts a number in front, as in "0-settings.json".
        fs::copy_file(file, results.path() / as);
        return results.path() / as;
    }
    // Claude Code's doctor and its server entry, read in a home of their own holding these two files.
    std::future<std::pair<std::string, ProgramResult>> claudeReads(const std::string& name, const fs::path& settings,
                                                                   const fs::path& claudeJson) const
    {
        // A separate home for each name lets several reads run at once without sharing files. Both
        // texts are copied before the task starts, so later edits to the originals don't reach it.
        const fs::path own = home.path() / ("read " + name);
        writeText(own / ".claude/settings.json", readText(settings));
        writeText(own / ".claude.json", readText(claudeJson));
        // The path is captured by value because this function returns while the task is still
        // running.
        return std::async(std::launch::async, [own] {
            // With -n the command gets a network namespace of its own, with no way out. HOME
            // points it at the copied files.
            const auto entry = runProgram({"/usr/bin/unshare", "-n", nodeModules + "/.bin/claude", "mcp", "get",
                                           "quorvello"},
                                          "", std::vector<std::string>{"HOME=" + own.string(), "PATH=/usr/bin:/bin"});
            return std::pair{claudeDoctor(own), entry};
        });
    }

    TempHome home;
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    // The copies lie outside the home being edited, so connecting and disconnecting leave them as
    // they were.
    TempDir results;
};

// Each edit is compared with the copy taken just before it, not with the first files, so a
// difference points at the step that made it. The undo steps then run in reverse order.
TEST_F(ClaudeFilesPeers, EveryEditKeepsTheRestAndUndoingGivesBackEveryByte)
{
    std::vector<std::future<std::pair<std::string, ProgramResult>>> reads;
    for (const Files& files : people) {
        SCOPED_TRACE(files.name);
        // Each pass adds two reads, so the prefixes run 0, 2, 4 and so on and don't repeat.
        const std::string name = std::to_string(reads.size());
        writeText(settingsFile(), files.settings);
        writeText(claudeJsonFile(), files.claudeJson);
        const fs::path settings = keep(settingsFile(), name + "-settings.json");
        const fs::path claudeJson = keep(claudeJsonFile(), name + "-claude.json");

        EXPECT_EQ(AIConnect::connectClaudeCode(server, hookLine),
                  "Added to Claude Code (~/.claude.json). It now tells Quorvello when it's working, waiting for you, "
                  "or done (new sessions).");
        const fs::path connected = keep(settingsFile(), name + "-connected.json");
        // The last argument names the members that this edit may change; an empty result means the
        // rest stayed the same.
        EXPECT_EQ(pairsKeptBut(settings, connected, {"hooks"}), "");
        const fs::path connectedClaudeJson = keep(claudeJsonFile(), name + "-connected-claude.json");
        EXPECT_EQ(pairsKeptBut(claudeJson, connectedClaudeJson, {"mcpServers"}), "");
        reads.push_back(claudeReads(name + "-connected", connected, connectedClaudeJson));

        // A failure here ends the test, since the comparisons below mean nothing unless the
        // setting was really turned on.
        ASSERT_EQ(failureOf([] { AutoApprove::turnOn(AutoApprove::Ends::manual); }), "");
        const fs::path approving = keep(settingsFile(), name + "-approving.json");
        EXPECT_EQ(pairsKeptBut(connected, approving, {"permissions", "skipDangerousModePermissionPrompt"}), "");
        // The live .claude.json can be passed here because claudeReads copies its text before
        // returning, ahead of the disconnect below.
        reads.push_back(claudeReads(name, approving, claudeJsonFile()));

        ASSERT_EQ(failureOf(AutoApprove::turnOff), "");
        // Turning approval off goes back to the connected file, hooks included; only disconnecting
        // brings back the person's own.
        EXPECT_EQ(readText(settingsFile()), readText(connected));
        AIConnect::disconnectAll();
        EXPECT_EQ(readText(settingsFile()), files.settings);
        EXPECT_EQ(readText(claudeJsonFile()), files.claudeJson);
    }
    // The results are collected after the loop so that the reads can overlap. Two belong to each
    // person: i = 5 gives people[2], "escapes", and being odd it is the approving one.
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(std::string(people[i / 2].name) + (i % 2 == 0 ? ", connected" : ", approving"));
        const auto [doctor, entry] = reads[i].get();
        // The heading shows that the doctor really ran; without it, empty output would pass the
        // next check too.
        EXPECT_NE(doctor.find("Claude Code doctor"), std::string::npos) << doctor;
        EXPECT_EQ(doctor.find("Invalid settings"), std::string::npos) << doctor;
        EXPECT_EQ(entry.status, 0) << entry.err;
        // The newline at the end makes the whole command match, not just the beginning of a longer
        // one.
        EXPECT_NE(entry.out.find("Command: " + server.command + "\n"), std::string::npos) << entry.out;
    }
}

} // namespace
} // namespace quorvello
