// The Apps tab as a person uses it, on the installed app set up and onboarded on an emulated machine: a hold made on
// the command line shows as a row with its end and is ended by its remove button, which gives the machine its sleep
// back; the idle menu's "10 min" and the "Max Battery" segment store their settings.
#include "OnScreenApp.h"

#include "core/IsoTime.h"
#include "core/Json.h"
#include "core/TimeOfDay.h"
#include "platform/Config.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::eventually;

Json stored()
{
    return JsonText::parse(testing::readText(Config::file())).value_or(Json());
}

TEST(AppsOnScreen, AHoldShowsWithItsEndAndItsRemoveButtonEndsItAndTheIdleMenuAndPresetStoreTheirSettings)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    testing::OnScreenApp onScreen;
    const testing::VirtualScreen& screen = onScreen.screen;
    testing::InstalledApp& installed = onScreen.installed;
    const auto sleepOff = [&] { return installed.machine.state().sleepDisabled(); };
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"set", "sleep_when_done", "off"}).status, 0);
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    EXPECT_TRUE(screen.waitFor("label", "Keeps the Mac awake"));

    const auto hold = installed.quorvello({"hold", "--for", "30m", "--reason", "R&D build"});
    ASSERT_EQ(hold.status, 0) << hold.err;
    const Json status = JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json());
    ASSERT_TRUE(status.contains("holds") && status["holds"].size() == 1) << status.dump();
    const auto until = IsoTime::parse(status["holds"][0].value("until", ""));
    ASSERT_TRUE(until);
    EXPECT_TRUE(screen.waitFor("label", "R&D build")) << "the reason as it is";
    EXPECT_TRUE(screen.waitFor("label", "Until " + TimeOfDay::shortTime(*until) + " · 30 min left"));
    EXPECT_TRUE(eventually([&] { return sleepOff(); })) << "the hold keeps the machine awake";
    testing::keepArtifact(screen.screenshot(), "e2e/apps-hold");

    ASSERT_TRUE(screen.clickControl("push button", "Remove"));
    EXPECT_TRUE(eventually([&] {
        const Json after = JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json());
        return after.contains("holds") && after["holds"].empty();
    })) << "the hold is gone";
    EXPECT_TRUE(eventually([&] { return !sleepOff(); })) << "sleep comes back on";
    EXPECT_TRUE(eventually([&] { return !screen.find("label", "R&D build"); }));

    // The idle menu opens under its button; its items are not on the accessibility bus, so the keys choose the
    // fourth, "10 min".
    const auto quiet = screen.waitFor("push button", "Off");
    ASSERT_TRUE(quiet);
    const QRect below(quiet->rect.left() - 60, quiet->rect.bottom() + 1, 120, 100);
    const QImage before = screen.screenshot().copy(below);
    screen.click(quiet->rect.center().x(), quiet->rect.center().y());
    EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(below) != before; })) << "the menu shows";
    testing::keepArtifact(screen.screenshot(), "e2e/apps-idle-menu");
    for (int item = 0; item < 4; ++item)
        screen.press("Down");
    screen.press("Return");
    EXPECT_TRUE(eventually([] {
        const Json settings = stored();
        return settings.value("quietMinutes", 0) == 10 && settings.value("sleepWhenDone", false);
    })) << stored().dump();
    EXPECT_TRUE(screen.waitFor("push button", "10 min"));

    ASSERT_TRUE(screen.clickControl("radio button", "Max Battery"));
    EXPECT_TRUE(eventually([] { return stored().value("preset", "") == "longest"; })) << stored().dump();
    testing::keepArtifact(screen.screenshot(), "e2e/apps-after");
}

} // namespace
} // namespace quorvello
