// The settings page as a person uses it, on the installed app set up and onboarded on an emulated machine whose
// Mac locks as soon as its screen turns off: Ctrl+, opens the page; on "Sleep" the battery floor's slider, moved
// one step with the keyboard, stores 20 in config.json and safety.json; on "Lid", "Off, no lock (experimental)"
// stores the screen-off setting and warns that the Mac will lock; Esc returns to the panel.
#include "OnScreenApp.h"

#include "core/Json.h"
#include "platform/Config.h"
#include "platform/StateFiles.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::eventually;
using SettingsOnScreen = testing::OnScreenApp;

// The value under `key` in a stored JSON object; null while the file cannot be read or lacks it.
Json stored(const std::filesystem::path& file, const char* key)
{
    const Json object = Json::parse(testing::readText(file), nullptr, false);
    return object.is_object() ? object.value(key, Json()) : Json();
}

TEST_F(SettingsOnScreen, TheFloorSliderAndTheScreenPickerStoreWhatAPersonChooses)
{
    ASSERT_EQ(installed.machine.control({"grace", "0"}).code, 0);
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-now", "open"));
    ASSERT_TRUE(screen.waitFor("push button", "Now")) << "the panel shows";

    screen.press("ctrl+comma");
    ASSERT_TRUE(screen.waitFor("page tab", "Sleep")) << "Ctrl+, opens the settings page";
    EXPECT_TRUE(screen.find("push button", "Quit Quorvello"));
    testing::keepArtifact(screen.still(), "e2e/settings-phone");

    ASSERT_TRUE(screen.choose("page tab", "Sleep"));
    const auto floor = screen.atRest("slider", "Sleep at battery level");
    ASSERT_TRUE(floor);
    EXPECT_TRUE(screen.find("label", "15%"));
    // The handle stands at 15 of 0 to 50: a click on it takes the focus without moving it.
    const int handle = floor->rect.left() + 8 + (floor->rect.width() - 16) * 15 / 50;
    screen.click(handle, floor->rect.center().y());
    screen.press("Right");
    EXPECT_TRUE(eventually([&] { return stored(Config::file(), "batteryFloor") == Json(20); }));
    EXPECT_TRUE(eventually([&] {
        return stored(StateFiles::file("safety.json"), "batteryFloor") == Json(20);
    })) << "a looser floor set here is recorded as the new safety value";
    EXPECT_TRUE(screen.waitFor("label", "20%"));
    testing::keepArtifact(screen.screenshot(), "e2e/settings-sleep");

    ASSERT_TRUE(screen.choose("page tab", "Lid"));
    // Assistive technology names a pop-up list by the choice it shows.
    const auto picker = screen.atRest("combo box", "Dark, no lock");
    ASSERT_TRUE(picker);
    EXPECT_FALSE(screen.find("label", "Your Mac locks as soon as its screen turns off, so this will probably lock it."));
    screen.click(picker->rect.center().x(), picker->rect.center().y());
    testing::keepArtifact(screen.screenshot(), "e2e/settings-lid-screen-choices");
    // The list opens on the choice shown ("Dark, no lock"); the next one is "Off, no lock (experimental)".
    screen.press("Down");
    screen.press("Return");
    EXPECT_TRUE(eventually([&] {
        return stored(Config::file(), "screenOffNoLock") == Json(true) &&
               stored(Config::file(), "lockOnClose") == Json(false);
    }));
    EXPECT_TRUE(screen.waitFor("label", "Your Mac locks as soon as its screen turns off, so this will probably lock it."))
        << "the Mac locks at once here";
    testing::keepArtifact(screen.screenshot(), "e2e/settings-lid-warning");

    screen.press("Escape");
    EXPECT_TRUE(screen.waitFor("push button", "Now")) << "Esc returns to the panel";
    EXPECT_TRUE(eventually([&] { return !screen.find("page tab", "Sleep"); }));
    testing::keepArtifact(screen.screenshot(), "e2e/settings-back-to-panel");
}

} // namespace
} // namespace quorvello
