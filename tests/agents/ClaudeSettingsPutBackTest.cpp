// Claude Code's settings of every shape that the program's changes replace or empty, through connecting Quorvello
// (the hooks), "Approve everything" on and off and disconnecting, nested either way: each undoing gives back every
// byte that was there before its doing.
#include "agents/AIConnect.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"

#include "support/Failure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quorvello {
namespace {

using namespace testing;

const std::string hookLine = "[ -x '/usr/local/bin/quorvello' ] && '/usr/local/bin/quorvello' event claude-code; exit 0";
const AIConnect::ServerCommand server{"/usr/local/bin/quorvello", {"mcp"}};

const char* const settingsFiles[] = {
    R"({"permissions": 5, "skipDangerousModePermissionPrompt": null})",
    R"({"permissions": {"defaultMode": 5}, "hooks": {"Stop": 5}})",
    R"({"permissions": {}, "hooks": {}})",
    R"({"hooks": {"Stop": []}, "skipDangerousModePermissionPrompt": "no"})",
    R"({"hooks": 5, "permissions": null})",
    R"({"hooks": null, "permissions": ["Bash"], "skipDangerousModePermissionPrompt": false})",
    "{ \"permissions\" : { } , \"hooks\" : { \"Stop\" : [ ] } , \"model\" : \"opus\" }",
    "{\n  \"hooks\": {\n    \"Stop\": [],\n    \"SessionStart\": 7,\n    \"PreToolUse\": []\n  },\n"
    "  \"permissions\": {\n    \"defaultMode\": null\n  }\n}\n",
    R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "say done"}]}], "Notification": null}})",
};

class ClaudeSettingsPutBack : public ::testing::Test {
protected:
    static std::string settings() { return readText(AutoApprove::claudeSettingsFile()); }
    static void connect()
    {
        EXPECT_NE(AIConnect::connectClaudeCode(server, hookLine).find("It now tells Quorvello"), std::string::npos);
    }
    static void approve() { ASSERT_EQ(failureOf([] { AutoApprove::turnOn(AutoApprove::Ends::manual); }), ""); }
    static void stopApproving() { ASSERT_EQ(failureOf(AutoApprove::turnOff), ""); }
    static void disconnect() { AIConnect::disconnectAll(); }

    TempHome home;
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
};

TEST_F(ClaudeSettingsPutBack, EveryByteComesBackThroughApproveEverythingAndTheHooks)
{
    const struct {
        const char* name;
        std::function<void()> outer, inner, innerUndone, outerUndone;
    } orders[] = {
        {"connected, then approving", connect, approve, stopApproving, disconnect},
        {"approving, then connected", approve, connect, disconnect, stopApproving},
    };
    for (const std::string file : settingsFiles) {
        for (const auto& order : orders) {
            SCOPED_TRACE(file + ", " + order.name);
            writeText(AutoApprove::claudeSettingsFile(), file);
            order.outer();
            const std::string outer = settings();
            order.inner();
            EXPECT_NE(settings(), outer);
            order.innerUndone();
            EXPECT_EQ(settings(), outer);
            order.outerUndone();
            EXPECT_EQ(settings(), file);
        }
    }
}

} // namespace
} // namespace quorvello
