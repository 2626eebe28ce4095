// The installed app when the disk refuses some of its writes (a rename or a flush fails with EIO): a setting that
// was not saved is a failure on the command line and over MCP and stays as the file holds it, sleep that was not
// switched off is said to be so by the verb and the status, and the record of paused apps says only what was done.
// A file that turning "Approve everything" on made behind a link is gone again once it ends.
#include "InstalledApp.h"

#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "core/Text.h"
#include "platform/Config.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "support/Eventually.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::FailingWrites;
using testing::readText;
using testing::writeText;

class FailingWritesProcess : public testing::SetUpApp {
protected:
    Json status() const { return JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json()); }
    // The MCP server's answer to one call of a tool.
    Json mcpCall(const std::string& tool, const Json& arguments) const
    {
        const Json calls[] = {
            {{"jsonrpc", "2.0"},
             {"id", 1},
             {"method", "initialize"},
             {"params",
              {{"protocolVersion", "2025-06-18"},
               {"capabilities", Json::object()},
               {"clientInfo", {{"name", "test"}, {"version", "1"}}}}}},
            {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
            {{"jsonrpc", "2.0"},
             {"id", 2},
             {"method", "tools/call"},
             {"params", {{"name", tool}, {"arguments", arguments}}}},
        };
        std::string input;
        for (const Json& call : calls)
            input += call.dump() + "\n";
        const auto server = testing::runProgram({machine.path("/usr/local/bin/quorvello"), "mcp"}, input);
        for (const std::string_view line : Text::pieces(server.out, "\n"))
            if (auto answer = JsonText::parse(line); answer && answer->value("id", 0) == 2)
                return answer->value("result", Json());
        return server.out;
    }
};

TEST_F(FailingWritesProcess, ASettingThatWasNotSavedIsAFailureAndTheOneOnDiskStaysInForce)
{
    for (const char* failing : {"rename:config.json", "fsync:config.json"}) {
        SCOPED_TRACE(failing);
        writeText(Config::file(), "{\"quietMinutes\": 7}");
        const FailingWrites disk(failing);
        const auto app = startActive();
        const auto set = quorvello({"set", "quiet_minutes", "12"});
        EXPECT_EQ(set.status, 1);
        EXPECT_EQ(set.err, "quorvello: Couldn't save the settings: Input/output error\n");
        EXPECT_EQ(setting("quiet_minutes"), 7);
        const Json byMcp = mcpCall("quorvello_set_setting", {{"key", "quiet_minutes"}, {"value", 12}});
        EXPECT_EQ(byMcp.value("isError", false), true) << byMcp;
        EXPECT_NE(byMcp.dump().find("Couldn't save the settings: Input/output error"), std::string::npos) << byMcp;
        EXPECT_EQ(setting("quiet_minutes"), 7);
        EXPECT_EQ(readText(Config::file()), "{\"quietMinutes\": 7}");
        app->kill();
    }
}

TEST_F(FailingWritesProcess, SleepThatWasNotSwitchedOffIsAFailureOfTheVerbAndAWarningOfTheStatus)
{
    const FailingWrites disk("rename:hold");
    const auto app = startActive();
    const auto on = quorvello({"on"});
    EXPECT_EQ(on.status, 1);
    const std::string why = "Quorvello couldn't write to its folder (Input/output error), so it didn't switch sleep "
                            "off: closing the lid would sleep the Mac.";
    EXPECT_EQ(on.err, "quorvello: " + why + "\n");
    const Json now = status();
    EXPECT_EQ(now["keeping_awake"], false);
    EXPECT_EQ(now["warning"], why);
    EXPECT_FALSE(machine.state().sleepDisabled());
    EXPECT_FALSE(fs::exists(SleepSwitch::holdMarker()));
    EXPECT_EQ(quorvello({"hold", "--reason", "Build"}).err, "quorvello: " + why + "\n");

    // Mended, the next try (within half a minute) takes the switch, and the warning goes with it.
    disk.mend();
    EXPECT_TRUE(eventually([&] { return status()["keeping_awake"] == true; }, 60s));
    EXPECT_FALSE(status().contains("warning"));
    EXPECT_TRUE(machine.state().sleepDisabled());
}

// A journal that a crash left damaged, which cannot be replaced: the app pauses nothing, and resume-pids, which
// doctor and the watchdog read in its place, names nothing it did not pause.
TEST_F(FailingWritesProcess, AJournalThatCannotBeWrittenPausesNothingAndRecordsNothing)
{
    control({"energy", "watts-per-core", "4"});
    testing::Launched launched;
    const pid_t burner = openApp("/usr/bin/yes", "Burner", launched);
    writeText(StateFiles::file("touched.json"), "[{\"pid\": ");
    const FailingWrites disk("rename:touched.json");
    const auto app = startActive();
    ASSERT_EQ(quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_EQ(quorvello({"on"}).status, 0);
    control({"lid", "close"});
    // The session has begun (its screen is dark) and tried to pause the burner.
    ASSERT_TRUE(eventually([] { return fs::exists(StateFiles::file("brightness-restore")); }, 10s));
    const auto beat = fs::last_write_time(StateFiles::file("alive"));
    ASSERT_TRUE(eventually([&] { return fs::last_write_time(StateFiles::file("alive")) > beat; }, 10s));

    EXPECT_FALSE(stopped(burner));
    // Each try writes the lines for a moment: they must go again.
    const auto recordsNoPause = [&] {
        return !fs::exists(StateFiles::file("resume-pids")) && cli({"doctor"}).out.find("paused") == std::string::npos;
    };
    EXPECT_TRUE(eventually(recordsNoPause, 10s)) << cli({"doctor"}).out;
    control({"lid", "open"});
}

TEST_F(FailingWritesProcess, ACodexConfigThatApproveEverythingMadeBehindALinkGoesWhenItEnds)
{
    const testing::ScopedEnv codexHome("CODEX_HOME", std::nullopt);
    const fs::path target = home.path() / "dotfiles/codex.toml";
    fs::create_directories(AutoApprove::codexURL().parent_path());
    fs::create_symlink(target, AutoApprove::codexURL());
    writeText(AutoApprove::claudeSettingsFile(), "{\"model\": \"opus\"}");
    const auto app = startActive();

    AutoApprove::turnOn(AutoApprove::Ends::time, 2.0 / 3600);
    ASSERT_TRUE(fs::exists(target));
    // The app's own check ends it; the limit only bounds a hang.
    EXPECT_TRUE(eventually([] { return !AutoApprove::isOn(); }, 60s));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(fs::read_symlink(AutoApprove::codexURL()), target);
    EXPECT_EQ(readText(AutoApprove::claudeSettingsFile()), "{\"model\": \"opus\"}");
}

} // namespace
} // namespace quorvello
