// The settings page's Phone, Agents and General tabs as a person uses them, on the installed app set up and
// onboarded on an emulated machine: a typed topic is stored and Send Test reaches the ntfy server; Copy puts the
// setup prompt on the X clipboard; Install… links the command through the machine's password prompt; Open at login
// writes an autostart entry the desktop's validator accepts; the hot key, named as the desktop names it, is switched
// off; Remove Quorvello… takes the sudo rule away.
#include "InstalledApp.h"

#include "commands/SetupPrompt.h"
#include "core/Json.h"
#include "host/AppBundle.h"
#include "platform/Config.h"
#include "platform/NtfyServer.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/NtfyStandIn.h"
#include "support/VirtualScreen.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

namespace fs = std::filesystem;

constexpr std::string_view installPrompt = "Quorvello needs your password to install the quorvello command.";

std::string storedTopic()
{
    const Json stored = Json::parse(testing::readText(Config::file()), nullptr, false);
    return stored.is_object() ? stored.value("ntfyTopic", "") : "";
}

TEST(SettingsTabsOnScreen, TheAlertsAgentsAndGeneralTabsReachTheMachineThePhoneAndTheDesktop)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    testing::VirtualScreen screen;
    testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    testing::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    const testing::NtfyStandIn ntfy;
    const testing::ScopedEnv relay(NtfyServer::testServerVariable, ntfy.url());
    testing::InstalledApp installed;
    installed.setUpAndOnboard();
    const std::string link = installed.machine.path("/usr/local/bin/quorvello");
    fs::remove(link);
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-settings", "settings"));

    // Phone: the topic typed into the empty field, stored on Return, then a test push.
    const auto suggest = screen.waitFor("push button", "Suggest");
    ASSERT_TRUE(suggest) << "the settings page opens on the Phone tab";
    screen.click(suggest->rect.left() - 60, suggest->rect.center().y());
    screen.type("my-alerts");
    screen.press("Return");
    EXPECT_TRUE(eventually([] { return storedTopic() == "my-alerts"; }));
    ASSERT_TRUE(screen.clickControl("push button", "Send Test"));
    EXPECT_TRUE(screen.waitFor("label", "Sent. Check the ntfy app on your phone."));
    const auto requests = ntfy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].url, "/my-alerts");
    EXPECT_EQ(requests[0].header("Title"), std::vector<std::string>{"Quorvello test"});
    testing::keepArtifact(screen.screenshot(), "e2e/settings-phone-sent");

    // Agents: the setup prompt on the clipboard, then the command's link through the password prompt.
    ASSERT_TRUE(screen.clickControl("page tab", "Agents"));
    ASSERT_TRUE(screen.clickControl("push button", "Copy"));
    ASSERT_TRUE(screen.waitFor("label", "Copied. Paste it into Claude or Codex and it sets Quorvello up with you."));
    const auto pasted = testing::runProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(pasted.out, setupPrompt) << pasted.err;

    ASSERT_EQ(installed.machine.control({"prompt", "ask"}).code, 0);
    const auto pending = [&] { return installed.machine.state().pendingPrompt(); };
    ASSERT_TRUE(screen.clickControl("push button", "Install…"));
    ASSERT_TRUE(eventually([&] { return pending().has_value(); }));
    EXPECT_EQ(pending()->text, installPrompt);
    testing::keepArtifact(screen.screenshot(), "e2e/settings-agents-install-prompt");
    ASSERT_EQ(installed.machine.control({"prompt", "answer", "accept"}).code, 0);
    EXPECT_TRUE(screen.waitFor("label", "Installed"));
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(link, error), installed.executable()) << error.message();
    testing::keepArtifact(screen.screenshot(), "e2e/settings-agents-installed");

    // General: the version of the installed bundle, the login item, and the helper's removal.
    ASSERT_EQ(installed.machine.control({"prompt", "accept"}).code, 0);
    ASSERT_TRUE(screen.clickControl("page tab", "General"));
    const auto version = AppBundle::info(installed.machine.path("/Applications/Quorvello.app")).shortVersion;
    ASSERT_TRUE(version);
    EXPECT_TRUE(screen.waitFor("label", *version));
    // The hot key as this desktop names it.
    ASSERT_TRUE(screen.clickControl("check box", "Ctrl+Alt+Super+A switches mode"));
    EXPECT_TRUE(eventually([] {
        const Json stored = Json::parse(testing::readText(Config::file()), nullptr, false);
        return stored.is_object() && !stored.value("hotkey", true);
    }));
    ASSERT_TRUE(screen.clickControl("check box", "Open at login"));
    const fs::path entry = installed.home.path() / ".config/autostart/com.zelmorand.Quorvello.desktop";
    ASSERT_TRUE(eventually([&] { return fs::exists(entry); }));
    const auto validated = testing::runProgram({"/usr/bin/desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.status, 0) << validated.out << validated.err;

    const fs::path rule = installed.machine.path("/private/etc/sudoers.d/quorvello");
    ASSERT_TRUE(fs::exists(rule));
    ASSERT_TRUE(screen.clickControl("push button", "Remove Quorvello…"));
    EXPECT_TRUE(screen.waitFor("label", "Removed. Quit Quorvello and move it to the Trash to finish."));
    EXPECT_FALSE(fs::exists(rule));
    EXPECT_TRUE(screen.waitFor("push button", "Set Up…")) << "the Setup row offers the setup again";
    testing::keepArtifact(screen.screenshot(), "e2e/settings-general-removed");
}

} // namespace
} // namespace quorvello
