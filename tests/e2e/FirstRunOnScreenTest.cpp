// The first run as a person goes through it: the installed app on a fresh emulated machine opens its popover by
// itself on the welcome; Continue shows the machine's password prompt while the popover stays; a cancelled prompt
// says so and offers Continue again ("Setting Up…" reading meanwhile, though it cannot be clicked); an accepted one moves on to the agents, where Connect registers the server with
// Codex and the row shows it connected; Done ends the onboarding on the tabs,
// Ctrl+, opens the settings page, and the command-line link that the setup made switches the machine's sleep off.
#include "InstalledApp.h"

#include "platform/UserDefaults.h"
#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/PythonReaders.h"
#include "support/VirtualScreen.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::eventually;

constexpr std::string_view setupPrompt = "Quorvello needs your password once to control sleep while the lid is closed.";

bool shows(const QImage& screen, QPoint point)
{
    return !screen.isNull() && screen.pixel(point) != qRgb(0, 0, 0);
}

TEST(FirstRunOnScreen, SetUpThroughThePasswordPromptFromThePopoverThenDone)
{
    testing::VirtualScreen screen;
    testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    testing::InstalledApp installed;
    std::filesystem::create_directory(installed.home.path() / ".codex");
    ASSERT_EQ(installed.machine.control({"prompt", "ask"}).code, 0);
    const auto app = installed.start();
    const auto pending = [&] { return installed.machine.state().pendingPrompt(); };

    const auto welcome = screen.waitFor("push button", "Continue");
    ASSERT_TRUE(welcome) << "the popover opens by itself on the welcome";
    testing::keepArtifact(screen.screenshot(), "e2e/first-run-welcome");

    screen.click(welcome->rect.center().x(), welcome->rect.center().y());
    ASSERT_TRUE(eventually([&] { return pending().has_value(); }));
    EXPECT_EQ(pending()->text, setupPrompt);
    EXPECT_TRUE(shows(screen.screenshot(), welcome->rect.center())) << "the popover stays while the prompt waits";
    testing::keepArtifact(screen.screenshot(), "e2e/first-run-prompt");
    // "Setting Up…" cannot be clicked, and reads.
    const auto busy = testing::Contrast::read(screen.screenshot(), welcome->rect);
    EXPECT_GE(busy.ratio, 4.5) << busy.ink.name().toStdString() << " on " << busy.background.name().toStdString();
    ASSERT_EQ(installed.machine.control({"prompt", "answer", "cancel"}).code, 0);
    EXPECT_TRUE(screen.waitFor("label", "Setup cancelled."));
    const auto again = screen.waitFor("push button", "Continue");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->enabled);
    testing::keepArtifact(screen.screenshot(), "e2e/first-run-cancelled");

    screen.click(again->rect.center().x(), again->rect.center().y());
    ASSERT_TRUE(eventually([&] { return pending().has_value(); }));
    ASSERT_EQ(installed.machine.control({"prompt", "answer", "accept"}).code, 0);
    ASSERT_TRUE(screen.waitFor("label", "Connect your agents")) << "a setup that worked moves on by itself";
    testing::keepArtifact(screen.screenshot(), "e2e/first-run-connect");

    // Codex's row: its Connect button stands in the column of the first row's, level with its title.
    const auto codex = screen.find("label", "Codex");
    const auto connect = screen.find("push button", "Connect");
    ASSERT_TRUE(codex && connect);
    screen.click(connect->rect.center().x(), codex->rect.center().y());
    const auto connected = screen.waitFor("filler", "Connected");
    ASSERT_TRUE(connected) << "the row shows its check mark";
    EXPECT_NEAR(connected->rect.center().y(), codex->rect.center().y(), codex->rect.height());
    const auto config = testing::parsedByTomllib({installed.home.path() / ".codex/config.toml"}).at(0);
    EXPECT_EQ(config["mcp_servers"]["quorvello"],
              (Json{{"command", installed.machine.path("/usr/local/bin/quorvello")}, {"args", {"mcp"}}}));
    testing::keepArtifact(screen.screenshot(), "e2e/first-run-codex-connected");

    ASSERT_TRUE(screen.clickControl("push button", "Done"));
    const auto now = screen.waitFor("push button", "Now");
    ASSERT_TRUE(now);
    EXPECT_TRUE(screen.find("push button", "Apps"));
    EXPECT_EQ(UserDefaults::value("onboardingDone"), Json(true));
    testing::keepArtifact(screen.screenshot(), "e2e/panel-after-first-run");

    // The settings page makes the popover 620 tall.
    const QPoint settingsBottom(now->rect.x(), 24 + 600);
    EXPECT_FALSE(shows(screen.screenshot(), settingsBottom));
    screen.press("ctrl+comma");
    EXPECT_TRUE(eventually([&] { return shows(screen.screenshot(), settingsBottom); })) << "Ctrl+, opens the settings";

    const auto on = installed.quorvello({"on"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled(); }));
}

} // namespace
} // namespace quorvello
