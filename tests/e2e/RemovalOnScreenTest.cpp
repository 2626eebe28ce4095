// "Remove Quorvello…" on the settings page's General tab as a person uses it, on the installed app set up, onboarded
// and holding the machine awake: a cancelled password prompt says so and changes nothing, not the mode, the hold,
// the sleep switch, the watchdog, the rule, the link or the Setup row; an accepted one removes all of them, and gives
// back Claude Code's settings as they were before it was connected. The app killed while the prompt waits comes back
// as after a cancel; killed after the prompt was accepted, its next start finishes the removal.
#include "InstalledApp.h"

#include "agents/ClaudeSettings.h"
#include "machine/LaunchJobs.h"
#include "platform/Setup.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/VirtualScreen.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::eventually;

constexpr std::string_view removalPrompt =
    "Quorvello needs your password to remove its sleep permission and the quorvello command.";

// The installed app set up and onboarded, on a virtual screen.
class RemovalOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        installed.setUpAndOnboard();
    }

    // The app started, in Always and with a hold, which keep the machine awake.
    std::unique_ptr<testing::ChildProcess> startHeldAwake()
    {
        auto app = installed.startActive();
        EXPECT_EQ(installed.quorvello({"on"}).status, 0);
        EXPECT_EQ(installed.quorvello({"hold", "--reason", "Nightly build"}).status, 0);
        EXPECT_TRUE(eventually([&] { return sleepDisabled(); }));
        return app;
    }

    // The settings page's General tab, where the Setup row shows "Done", or the control given.
    void openGeneralTab(const std::string& setupRole = "label", const std::string& setupRow = "Done")
    {
        // Each request has an id of its own: an id is carried out once.
        const std::string id = "open-settings-" + std::to_string(++opened);
        installed.post("busctl", testing::InstalledApp::request(id, "settings"));
        ASSERT_TRUE(screen.waitFor("page tab", "General"));
        ASSERT_TRUE(screen.clickControl("page tab", "General"));
        ASSERT_TRUE(screen.waitFor(setupRole, setupRow)) << "the Setup row";
    }

    std::optional<PendingPrompt> pendingPrompt() const { return installed.machine.state().pendingPrompt(); }
    // "Remove Quorvello…" clicked, its password prompt waiting for an answer.
    void askToRemove()
    {
        ASSERT_EQ(installed.machine.control({"prompt", "ask"}).code, 0);
        ASSERT_TRUE(screen.clickControl("push button", "Remove Quorvello…"));
        ASSERT_TRUE(eventually([&] { return pendingPrompt().has_value(); }));
        EXPECT_EQ(pendingPrompt()->text, removalPrompt);
    }

    Json status() const
    {
        return JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json());
    }
    bool sleepDisabled() const { return installed.machine.state().sleepDisabled(); }
    // The rule, the link, the watchdog and its agent.
    std::vector<bool> installedPieces() const
    {
        return {fs::exists(installed.machine.path("/private/etc/sudoers.d/quorvello")),
                fs::exists(fs::symlink_status(installed.machine.path("/usr/local/bin/quorvello"))),
                Setup::watchdogReady(),
                LaunchJobs::find(installed.machine.state(), Setup::watchdogService()).has_value()};
    }

    int opened = 0;
    testing::VirtualScreen screen;
    testing::ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    testing::InstalledApp installed;
};

TEST_F(RemovalOnScreen, ACancelledPromptChangesNothingAndAnAcceptedOneRemovesEverything)
{
    // Claude Code's settings with an empty list written over lines and a value in a spelling of its own, which
    // connecting replaces.
    const std::string claudeSettings =
        "{\n  \"hooks\": {\n    \"Stop\": [\n    ],\n    \"SessionEnd\": 1e2\n  }\n}\n";
    testing::writeText(AutoApprove::claudeSettingsFile(), claudeSettings);
    const auto app = startHeldAwake();
    ASSERT_EQ(installed.quorvello({"connect", "claude"}).status, 0);
    ASSERT_NE(testing::readText(AutoApprove::claudeSettingsFile()), claudeSettings);
    ASSERT_EQ(installedPieces(), std::vector<bool>(4, true)) << "the rule, the link, the watchdog and its agent";
    openGeneralTab();

    // Cancelled: the note names the removal, and everything stays as it was.
    askToRemove();
    ASSERT_EQ(installed.machine.control({"prompt", "answer", "cancel"}).code, 0);
    EXPECT_TRUE(screen.waitFor("label", "Removal cancelled."));
    testing::keepArtifact(screen.screenshot(), "e2e/settings-general-removal-cancelled");
    EXPECT_TRUE(screen.find("label", "Done")) << "the Setup row as before";
    EXPECT_FALSE(screen.find("push button", "Set Up…"));
    const Json kept = status();
    EXPECT_EQ(kept.value("mode", ""), "on") << kept.dump();
    EXPECT_EQ(kept.value("holds", Json::array()).size(), 1u) << kept.dump();
    EXPECT_EQ(kept.value("setup_done", false), true) << kept.dump();
    EXPECT_TRUE(sleepDisabled());
    EXPECT_EQ(installedPieces(), std::vector<bool>(4, true));
    EXPECT_FALSE(screen.find("push button", "Continue")) << "no first-run screen";

    // Accepted: everything goes, and the Setup row offers the setup again.
    ASSERT_TRUE(screen.clickControl("push button", "Remove Quorvello…"));
    ASSERT_TRUE(eventually([&] { return pendingPrompt().has_value(); }));
    ASSERT_EQ(installed.machine.control({"prompt", "answer", "accept"}).code, 0);
    EXPECT_TRUE(screen.waitFor("label", "Removed. Quit Quorvello and move it to the Trash to finish."));
    EXPECT_TRUE(screen.waitFor("push button", "Set Up…"));
    testing::keepArtifact(screen.screenshot(), "e2e/settings-general-removal-accepted");
    EXPECT_EQ(installedPieces(), std::vector<bool>(4, false));
    EXPECT_FALSE(sleepDisabled());
    const Json removed = JsonText::parse(installed.cli({"status", "--json"}).out).value_or(Json());
    EXPECT_EQ(removed.value("mode", ""), "off") << removed.dump();
    EXPECT_EQ(removed.value("holds", Json::array()), Json::array()) << removed.dump();
    EXPECT_EQ(testing::readText(AutoApprove::claudeSettingsFile()), claudeSettings) << "every byte, hooks taken out";
}

// The app killed while the removal's prompt waits, with the mode and the hold taken back for it: the next start puts
// them back as a cancel does, and they keep the machine awake again. The helper stays installed.
TEST_F(RemovalOnScreen, TheAppKilledWhileThePromptWaitsComesBackWithItsModeAndHolds)
{
    auto app = startHeldAwake();
    openGeneralTab();
    askToRemove();
    EXPECT_TRUE(eventually([&] { return !sleepDisabled(); })) << "given back for the prompt";
    app->kill();
    // Whatever asked is gone; its prompt is answered so that nothing waits on.
    installed.machine.control({"prompt", "answer", "cancel"});

    app = installed.startActive();
    const Json back = status();
    EXPECT_EQ(back.value("mode", ""), "on") << back.dump();
    const Json holds = back.value("holds", Json::array());
    ASSERT_EQ(holds.size(), 1u) << back.dump();
    EXPECT_EQ(holds[0].value("reason", ""), "Nightly build");
    EXPECT_TRUE(eventually([&] { return sleepDisabled(); }));
    EXPECT_EQ(installedPieces(), std::vector<bool>(4, true));
}

// The app killed after the removal's prompt was accepted: it was stopped while the prompt waited, so it went no
// further than the root command that the answer ran, and the rule and the link are gone while the watchdog and
// Claude Code's hooks, which would call the removed command at every agent event, are still there. The next start
// finishes the removal: the watchdog and the hooks go, the mode and the hold stay taken back, and the Setup row asks
// for a setup.
TEST_F(RemovalOnScreen, TheAppKilledAfterThePromptWasAcceptedFinishesTheRemovalAtItsNextStart)
{
    const std::string claudeSettings = "{\n  \"model\": \"opus\"\n}\n";
    testing::writeText(AutoApprove::claudeSettingsFile(), claudeSettings);
    auto app = startHeldAwake();
    ASSERT_EQ(installed.quorvello({"connect", "claude"}).status, 0);
    ASSERT_NE(testing::readText(AutoApprove::claudeSettingsFile()), claudeSettings) << "the hooks are in";
    openGeneralTab();
    askToRemove();
    app->stop();
    ASSERT_EQ(installed.machine.control({"prompt", "answer", "accept"}).code, 0);
    ASSERT_TRUE(eventually([&] { return installedPieces() == std::vector<bool>{false, false, true, true}; }))
        << "the rule and the link removed, the watchdog left";
    app->kill();

    app = installed.startActive();
    EXPECT_EQ(installedPieces(), std::vector<bool>(4, false));
    EXPECT_EQ(testing::readText(AutoApprove::claudeSettingsFile()), claudeSettings) << "every byte, hooks taken out";
    EXPECT_FALSE(sleepDisabled());
    const Json removed = JsonText::parse(installed.cli({"status", "--json"}).out).value_or(Json());
    EXPECT_EQ(removed.value("mode", ""), "off") << removed.dump();
    EXPECT_EQ(removed.value("holds", Json::array()), Json::array()) << removed.dump();
    EXPECT_EQ(removed.value("setup_done", true), false) << removed.dump();
    openGeneralTab("push button", "Set Up…");
    testing::keepArtifact(screen.screenshot(), "e2e/settings-general-removal-finished-at-start");
}

} // namespace
} // namespace quorvello
