// The mouse wheel over the controls of the settings pages and of the panel, on the installed app set up and onboarded
// on an emulated machine with a wake set: notches up and down over each pop-up list, the battery floor's slider, the
// wake's time and a segment of each picker leave config.json and what `quorvello config` tells as they were, and
// scroll the page: where it has room the control goes up with it and comes back, and where it has none a notch beside
// the control does not move it either.
#include "OnScreenApp.h"

#include "platform/Config.h"
#include "support/Artifacts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::VirtualScreen;
using WheelOnScreen = testing::OnScreenApp;

// X's buttons of a wheel's notch away from the person and toward them.
constexpr int notchUp = 4;
constexpr int notchDown = 5;

struct Over {
    // The tab of the panel or the page of the settings that shows the control.
    std::string view;
    std::string role;
    // A pop-up list's is the choice it shows.
    std::string name;
};

// Each pop-up list, slider and time field of the Lid, Sleep and General pages, and the panel's segments.
const std::vector<Over> controls{
    {"Now", "radio button", "When Busy"},
    {"Apps", "radio button", "Balanced"},
    {"Lid", "combo box", "Dark, no lock"},
    {"Lid", "combo box", "Balanced"},
    {"Sleep", "combo box", "5 min"},
    {"Sleep", "spin button", "Wake at"},
    {"Sleep", "combo box", "60 min"},
    {"Sleep", "combo box", "Never"},
    {"Sleep", "slider", "Sleep at battery level"},
    {"General", "combo box", "Icon Only"},
    {"General", "combo box", "Match System"},
};

// Notches of the wheel at the point; where the control shows once the screen is still after them.
QRect notches(const VirtualScreen& screen, const Over& control, QPoint at, std::initializer_list<int> buttons)
{
    for (const int button : buttons)
        screen.click(at.x(), at.y(), button);
    screen.still();
    const auto found = screen.find(control.role, control.name);
    return found ? found->rect : QRect();
}

TEST_F(WheelOnScreen, NotchesOverListsSlidersTimesAndPickersScrollThePageAndChangeNoSetting)
{
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"wake-at", "07:00", "--for", "60m"}).status, 0);
    const std::string stored = testing::readText(Config::file());
    const auto told = installed.quorvello({"config"});
    ASSERT_EQ(told.status, 0);

    installed.post("busctl", testing::InstalledApp::request("open-now", "open"));
    ASSERT_TRUE(screen.waitFor("push button", "Now"));
    std::set<std::string> moved;
    std::string view;
    std::vector<VirtualScreen::Shown> shown;
    int margin = 0;
    for (const Over& control : controls) {
        SCOPED_TRACE(control.view + " " + control.role + " " + control.name);
        if (control.view != view) {
            if (!view.empty())
                testing::keepArtifact(screen.screenshot(), "e2e/wheel/" + view);
            view = control.view;
            const bool settings = view != "Now" && view != "Apps";
            if (settings && !screen.find("page tab", "Phone"))
                installed.post("busctl", testing::InstalledApp::request("settings", "settings"));
            ASSERT_TRUE(settings ? screen.choose("page tab", view) : screen.clickControl("push button", view));
            ASSERT_TRUE(screen.atRest(control.role, control.name));
            shown = screen.shown();
            // Left of the first tab lies the page's margin, where a notch scrolls whatever holds the controls.
            const auto firstTab = std::ranges::find(shown, settings ? "Phone" : "Now", &VirtualScreen::Shown::name);
            ASSERT_NE(firstTab, shown.end());
            margin = firstTab->rect.left() - 4;
        }
        const auto shows = std::ranges::find_if(shown, [&](const VirtualScreen::Shown& seen) {
            return seen.role == control.role && seen.name == control.name;
        });
        ASSERT_NE(shows, shown.end());
        const QRect before = shows->rect;
        // The page stands at its top: up, nothing to scroll; down, it moves where it has room.
        const QRect after = notches(screen, control, before.center(), {notchUp, notchDown});
        EXPECT_EQ(testing::readText(Config::file()), stored);
        ASSERT_TRUE(after.isValid()) << "shows as it did";
        if (after == before) {
            EXPECT_EQ(notches(screen, control, {margin, before.center().y()}, {notchDown}), before)
                << "nor does a notch beside it move the page: it has no room";
        } else {
            EXPECT_LT(after.top(), before.top()) << "the page moves the notch's way";
            moved.insert(view);
            EXPECT_EQ(notches(screen, control, after.center(), {notchUp}), before) << "and back";
            EXPECT_EQ(testing::readText(Config::file()), stored);
        }
    }
    testing::keepArtifact(screen.screenshot(), "e2e/wheel/" + view);
    EXPECT_EQ(installed.quorvello({"config"}).out, told.out);
    EXPECT_TRUE(moved.contains("Sleep")) << "the Sleep page, with a wake set, is taller than the popover";
}

} // namespace
} // namespace quorvello
