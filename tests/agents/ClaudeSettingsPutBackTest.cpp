// Claude Code's settings of every shape that the program's changes replace or empty, through connecting Quorvello
// (the hooks), "Approve everything" on and off and disconnecting, nested either way: each undoing gives back every
// byte that was there before its doing, and turning off gives back every byte of Codex's config.
#include "agents/AIConnect.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeHooks.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "platform/StateFiles.h"

#include "support/Failure.h"
#include "support/KilledAnywhere.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The line ends in exit 0, so the shell reports success whether the program is missing, fails or
// runs.
const std::string hookLine = "[ -x '/usr/local/bin/quorvello' ] && '/usr/local/bin/quorvello' event claude-code; exit 0";
const AIConnect::ServerCommand server{"/usr/local/bin/quorvello", {"mcp"}};

// Claude Code's settings and, beside them, Codex's config.
const struct {
    // Both texts reach the files verbatim and are compared byte for byte, so spelling counts as
    // much as value. The last row names "permissions" and "hooks" twice over: an undoing that
    // wrote out a parsed object, which holds one value for a name, would lose a pair.
    std::string claude;
    std::string codex;
} files[] = {
    {R"({"permissions": 5, "skipDangerousModePermissionPrompt": null})", ""},
    {R"({"permissions": {"defaultMode": 5}, "hooks": {"Stop": 5}})", "\n"},
    {R"({"permissions": {}, "hooks": {}})", " \t\r\n\n"},
    {R"({"hooks": {"Stop": []}, "skipDangerousModePermissionPrompt": "no"})",
     "approval_policy='on-request'   # mine\r\nsandbox_mode = \"read-only\"\r\n"},
    {R"({"hooks": 5, "permissions": null})",
     "\"approval_policy\"=\"\\u006Eever\"\nsandbox_mode = 'danger-full-access'"},
    {R"({"hooks": null, "permissions": ["Bash"], "skipDangerousModePermissionPrompt": false})", ""},
    {"{ \"permissions\" : { } , \"hooks\" : { \"Stop\" : [ ] } , \"model\" : \"opus\" }", ""},
    {"{\n  \"hooks\": {\n    \"Stop\": [],\n    \"SessionStart\": 7,\n    \"PreToolUse\": []\n  },\n"
     "  \"permissions\": {\n    \"defaultMode\": null\n  }\n}\n",
     ""},
    {R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "say done"}]}], "Notification": null}})", ""},
    // Blank, and empty objects and lists written over lines or with blanks inside.
    {"", ""},
    {" \n\t\r\n", ""},
    {"{\n}\n", ""},
    {"{\r\n  \"permissions\": {\r\n  },\r\n  \"hooks\": {\r\n    \"Stop\": [\r\n    ],\r\n    \"Notification\": [ ]\r\n"
     "  }\r\n}",
     ""},
    {"{\"hooks\": {\n}, \"permissions\": {\"defaultMode\": \"plan\", \"allow\": [\n\n]}}", ""},
    // Values that had to be replaced, in spellings of their own.
    {R"({"permissions": {"defaultMode": 1e2}, "hooks": {"Stop": "caf\u00e9 \/"}, )"
     R"("skipDangerousModePermissionPrompt": 1E+0})",
     ""},
    {R"({"permissions": [ "Bash" ,"Read"], "hooks": {"Stop": [ 1,2 ], "SessionEnd": -0.0}})", ""},
    {R"({"hooks": 0.50, "permissions": "\u0041ll", "skipDangerousModePermissionPrompt": "\ud83d\ude00"})", ""},
    {R"({"permissions": 1, "hooks": {"Stop": 1}, "permissions": 2e0, "hooks": {"Stop": 3.0E0}})", ""},
};

// Two pairs of steps, connect with disconnect and approve with stopApproving, for the tests to
// nest. The home is new for each test but not for each round within one, so records that a round
// leaves behind are still there in the next.
class ClaudeSettingsPutBack : public ::testing::Test {
protected:
    static std::string settings() { return readText(AutoApprove::claudeSettingsFile()); }
    static void connect()
    {
        EXPECT_NE(AIConnect::connectClaudeCode(server, hookLine).find("It now tells Quorvello"), std::string::npos);
    }
    // An ASSERT in a helper returns from the helper alone: after a failed approve the test goes
    // on, marked as failed.
    static void approve() { ASSERT_EQ(failureOf([] { AutoApprove::turnOn(AutoApprove::Ends::manual); }), ""); }
    static void stopApproving() { ASSERT_EQ(failureOf(AutoApprove::turnOff), ""); }
    static void disconnect() { AIConnect::disconnectAll(); }

    TempHome home;
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
};

TEST_F(ClaudeSettingsPutBack, EveryByteComesBackThroughApproveEverythingAndTheHooks)
{
    // The undoings run in the reverse order of the doings, so the inner one meets its own change
    // on top of the outer one's.
    const struct {
        const char* name;
        std::function<void()> outer, inner, innerUndone, outerUndone;
    } orders[] = {
        {"connected, then approving", connect, approve, stopApproving, disconnect},
        {"approving, then connected", approve, connect, disconnect, stopApproving},
    };
    for (const auto& [claude, codex] : files) {
        for (const auto& order : orders) {
            SCOPED_TRACE(claude + ", " + codex + ", " + order.name);
            writeText(AutoApprove::claudeSettingsFile(), claude);
            writeText(AutoApprove::codexURL(), codex);
            order.outer();
            // The inner undoing has to come back to this text, which holds the outer change, and
            // not to the text of the table.
            const std::string outer = settings();
            order.inner();
            // If the inner doing changed nothing, the comparison after its undoing would hold by
            // itself.
            EXPECT_NE(settings(), outer);
            order.innerUndone();
            EXPECT_EQ(settings(), outer);
            order.outerUndone();
            EXPECT_EQ(settings(), claude);
            EXPECT_EQ(readText(AutoApprove::codexURL()), codex);
        }
    }
}

// Connecting and disconnecting killed at any moment: the next disconnect gives back every byte.
TEST_F(ClaudeSettingsPutBack, KilledAnywhereTheNextDisconnectGivesEveryByteBack)
{
    // The spelling 1e2 and the list broken over two lines would be lost if the values were written
    // out from parsed JSON, where 1e2 becomes 100.0.
    const std::string file = "{\n  \"hooks\": {\n    \"Stop\": 1e2,\n    \"Notification\": [\n    ]\n  }\n}\n";
    // Written once, ahead of the rounds: each round starts from what the last one put back, so a
    // byte lost in one is missed in the later ones too.
    writeText(AutoApprove::claudeSettingsFile(), file);
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(killedWhileRepeating(round, [] {
            // install hands its failure back as a value; the throw ends the body instead of
            // letting it repeat without doing its work.
            if (const auto failure = ClaudeHooks::install(hookLine))
                throw std::runtime_error(*failure);
            ClaudeHooks::uninstall();
        })) << "connecting kept working until killed";
        // The kill may land before, within or after either call, so this has to cope with hooks
        // that are in as well as with nothing left to undo.
        ClaudeHooks::uninstall();
        EXPECT_EQ(settings(), file) << round;
    }
}

// Records written before the texts were kept: what they keep comes back, in JSON's plain spelling.
TEST_F(ClaudeSettingsPutBack, RecordsOfAnEarlierVersionPutBackWhatTheyKept)
{
    const Json ours = {{"hooks", {{{"type", "command"}, {"command", hookLine}, {"timeout", 10}}}}};
    writeText(AutoApprove::claudeSettingsFile(),
              R"({"permissions": {"defaultMode": "bypassPermissions"}, "skipDangerousModePermissionPrompt": true, )"
              R"("hooks": {"Stop": [)" + ours.dump() + "]}}");
    // The journal holds values and no texts: "plan" and false are what turning off has to write
    // over "bypassPermissions" and true.
    writeText(AutoApprove::journalFile(),
              R"({"claudeMode":"plan","claudeSkip":false,"claudeTouched":true,"codexTouched":false})");
    // Parsing turns 1e2 into the floating-point number 100, which is written back as 100.0.
    writeText(StateFiles::file("claude-hooks.json"), R"({"hooks":{"Stop":1e2}})");
    stopApproving();
    disconnect();
    EXPECT_EQ(settings(), R"({"permissions": {"defaultMode": "plan"}, "skipDangerousModePermissionPrompt": false, )"
                          R"("hooks": {"Stop": 100.0}})");
    // The record must go once it's used, or a later disconnect could put the old value back again.
    EXPECT_FALSE(fs::exists(StateFiles::file("claude-hooks.json")));
}

} // namespace
} // namespace quorvello
