// The notch island as a person meets it, on the installed app set up and onboarded on an emulated machine whose
// built-in display has a notch, on a virtual screen painted grey so that black shows: switched on, the island is a
// black notch at the top centre; `quorvello island` announces on it; the pointer on the notch opens it with the
// status and the mode buttons; "Always" switches the machine's sleep off and the title shows the new status; moving
// away closes it; the hot key announces the next mode on it; switched off, nothing is drawn. A panel started after the
// app leaves the island, its hover target and the strip above it; so does a window manager whose frames bypass it
// (icewm), started after the app and started again.
#include "OnScreenApp.h"
#include "Openbox.h"
#include "TrayHost.h"

#include "core/Json.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using IslandOnScreen = testing::OnScreenApp;

const QColor background(96, 96, 96);

TEST_F(IslandOnScreen, TheNotchOpensOnHoverSwitchesTheModeAndClosesWhenThePointerLeaves)
{
    // The screen is 1280 wide: a notch 200 wide and 32 tall at its top centre, from x 540 to 740.
    ASSERT_EQ(installed.machine.control({"display", "notch", "1", "32", "540", "540"}).code, 0);
    const auto app = installed.startActive();
    screen.paintBackground(background);
    const auto shows = [&](QPoint point, QColor colour) { return screen.screenshot().pixelColor(point) == colour; };
    const QPoint inNotch(640, 16), beside(530, 16), belowNotch(640, 60), inOpenIsland(455, 60);
    EXPECT_TRUE(eventually([&] { return shows(inNotch, background); })) << "off until switched on";

    ASSERT_EQ(installed.quorvello({"set", "notch_island", "on"}).status, 0);
    EXPECT_TRUE(eventually([&] { return shows(inNotch, Qt::black); })) << "a black notch at the top centre";
    EXPECT_TRUE(shows(beside, background));
    EXPECT_TRUE(shows(belowNotch, background));
    testing::keepArtifact(screen.screenshot(), "e2e/island-closed");

    // An announcement lasts seconds: the looks for it begin before it is made.
    auto title = screen.lookOutFor("label", "Build done");
    auto detail = screen.lookOutFor("label", "All tests pass");
    ASSERT_EQ(installed.quorvello({"island", "Build done", "All", "tests", "pass"}).status, 0);
    EXPECT_TRUE(title.control());
    EXPECT_TRUE(detail.control());
    EXPECT_FALSE(screen.find("push button", "Always")) << "an announcement has no buttons";
    testing::keepArtifact(screen.screenshot(), "e2e/island-announcement");
    EXPECT_TRUE(eventually([&] { return shows(inOpenIsland, background); })) << "closed after its 3.6 s";

    screen.movePointer(inNotch.x(), inNotch.y());
    ASSERT_TRUE(screen.waitFor("push button", "Always")) << "the pointer on the notch opens the island";
    EXPECT_TRUE(screen.find("push button", "Off"));
    EXPECT_TRUE(screen.find("push button", "When Busy"));
    EXPECT_TRUE(eventually([&] { return shows(inOpenIsland, Qt::black); }));
    testing::keepArtifact(screen.screenshot(), "e2e/island-open");

    // The engine announces the change: the buttons make way for its detail, the island shrinks out from under the
    // pointer, and the person keeps the pointer on it to read it.
    const auto always = screen.find("push button", "Always");
    ASSERT_TRUE(always);
    screen.click(always->rect.center().x(), always->rect.center().y());
    screen.movePointer(640, 50);
    EXPECT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled(); })) << "sleep switched off";
    const Json status = Json::parse(installed.quorvello({"status", "--json"}).out, nullptr, false);
    ASSERT_TRUE(status.is_object() && status.contains("status"));
    EXPECT_TRUE(screen.waitFor("label", status["status"].get<std::string>())) << "the title shows the new status";
    testing::keepArtifact(screen.screenshot(), "e2e/island-always");

    EXPECT_FALSE(screen.find("push button", "Always"));
    screen.movePointer(640, 600);
    EXPECT_TRUE(eventually([&] { return shows(inOpenIsland, background); })) << "closed once the pointer left";
    EXPECT_TRUE(shows(inNotch, Qt::black)) << "back to the notch";

    // The hot key cycles the mode from When Busy back to Always and announces it, with the status Always showed
    // above, on the island, which closes again after its 2 s.
    ASSERT_EQ(installed.quorvello({"auto"}).status, 0);
    auto hint = screen.lookOutFor("label", "Ctrl+Alt+Super+A to change");
    auto announced = screen.lookOutFor("label", "Always: " + status["status"].get<std::string>());
    screen.press("ctrl+alt+super+a");
    EXPECT_TRUE(hint.control());
    EXPECT_TRUE(announced.control());
    EXPECT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled(); }));
    const Json cycled = Json::parse(installed.quorvello({"status", "--json"}).out, nullptr, false);
    ASSERT_TRUE(cycled.is_object());
    EXPECT_EQ(cycled["status"], status["status"]);
    testing::keepArtifact(screen.screenshot(), "e2e/island-hot-key");
    EXPECT_TRUE(eventually([&] { return shows(inOpenIsland, background); })) << "closed after its 2 s";

    ASSERT_EQ(installed.quorvello({"set", "notch_island", "off"}).status, 0);
    EXPECT_TRUE(eventually([&] { return shows(inNotch, background); })) << "switched off, nothing is drawn there";
    testing::keepArtifact(screen.screenshot(), "e2e/island-off");
}

// A panel started after the app across the top of the screen, over the notch and the strip (tint2 holding a clock and
// no tray, so the status item stays the strip), as a panel that comes up late at a log-in: the strip shows over it as
// before, and again once the panel is raised; an announcement shows whole above it, black up to the screen's top
// edge; the pointer on the notch brings up the island's mode buttons.
TEST_F(IslandOnScreen, APanelStartedAfterTheAppLeavesTheStripAndTheIslandAboveIt)
{
    ASSERT_EQ(installed.machine.control({"display", "notch", "1", "32", "540", "540"}).code, 0);
    const auto app = installed.startActive();
    screen.paintBackground(background);
    const auto shows = [&](QPoint point, QColor colour) { return screen.screenshot().pixelColor(point) == colour; };
    ASSERT_EQ(installed.quorvello({"set", "notch_island", "on"}).status, 0);
    ASSERT_TRUE(eventually([&] { return shows(QPoint(640, 16), Qt::black); })) << "the black notch";
    std::optional<QRect> strip;
    ASSERT_TRUE(eventually([&] { return (strip = testing::stripArea(screen.display())).has_value(); }));
    const QImage stripBefore = screen.screenshot().copy(*strip);

    const QColor panelColour(0xDC, 0xDA, 0xD5);
    const testing::TempDir folder("quorvello-tint2");
    const auto panel = testing::startTint2(screen.display(), folder, panelColour, 40, false);
    ASSERT_TRUE(eventually([&] { return shows(QPoint(100, 30), panelColour); })) << "the panel shows";
    EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(*strip) == stripBefore; }))
        << "the strip shows over the panel";
    testing::keepArtifact(screen.screenshot(), "e2e/island-panel-after");
    // The panel raised, as a panel that comes to the front: the strip shows over it again.
    ASSERT_EQ(testing::runProgram({"/usr/bin/xdotool", "search", "--class", "tint2", "windowraise"}).status, 0);
    EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(*strip) == stripBefore; }))
        << "the strip shows over the raised panel";

    // Within the open island, inside the panel's lines and below them.
    const QPoint islandPoints[] = {{470, 4}, {640, 4}, {810, 4}, {470, 36}, {810, 36}, {470, 60}, {810, 60}};
    auto title = screen.lookOutFor("label", "Build done");
    ASSERT_EQ(installed.quorvello({"island", "Build done"}).status, 0);
    EXPECT_TRUE(title.control());
    EXPECT_TRUE(eventually([&] {
        const QImage picture = screen.screenshot();
        return std::ranges::all_of(islandPoints, [&](QPoint point) { return picture.pixelColor(point) == Qt::black; });
    })) << "the announcement shows whole";
    testing::keepArtifact(screen.screenshot(), "e2e/island-panel-announcement");

    screen.movePointer(640, 16);
    EXPECT_TRUE(screen.waitFor("push button", "Always")) << "the pointer on the notch opens the island";
    EXPECT_TRUE(screen.find("push button", "When Busy"));
    testing::keepArtifact(screen.screenshot(), "e2e/island-panel-hover");
}

// icewm, whose frames (its taskbar's too) bypass the window manager, started after the app and then started again in its
// place (`icewm --replace`), its taskbar across the top, and a window of another program at the top of the screen: the
// island's panels lie under no frame, an announcement's pixels are all the island's own, and the pointer on the notch
// brings up the mode buttons. The island lay below every frame: all 52,800 pixels of the announcement under the
// window's, and the taskbar's over the notch.
TEST_F(IslandOnScreen, UnderAWindowManagerStartedAfterTheAppTheIslandStaysAboveItsFrames)
{
    ASSERT_EQ(installed.machine.control({"display", "notch", "1", "32", "540", "540"}).code, 0);
    const auto app = installed.startActive();
    screen.paintBackground(background);
    ASSERT_EQ(installed.quorvello({"set", "notch_island", "on"}).status, 0);
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(640, 16) == Qt::black; })) << "the black notch";

    testing::Icewm icewm(screen);
    const testing::Cover window(screen.display(), QRect(340, 0, 600, 300), true);
    // The island's two panels: the display panel, 400 by 132, and the hover target over the notch.
    const auto panels = [&] {
        std::vector<testing::AppWindow> found;
        for (const testing::AppWindow& shown : testing::appWindows(screen.display()))
            if (shown.rect == QRect(440, 0, 400, 132) || shown.rect == QRect(540, 0, 200, 32))
                found.push_back(shown);
        return found;
    };
    // The window's frame, of the icewm that runs.
    xcb_window_t frame = XCB_NONE;
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "icewm started again" : "icewm started after the app");
        const xcb_window_t before = frame;
        if (replaced)
            icewm.replace();
        ASSERT_TRUE(eventually([&] {
            frame = window.topLevel();
            return frame != before && window.onScreen().size() != QSize(600, 300);
        })) << "icewm frames the window";
        EXPECT_TRUE(eventually([&] {
            const auto shown = panels();
            return shown.size() == 2 && std::ranges::all_of(shown, [&](const testing::AppWindow& panel) {
                       return testing::allItsOwn(screen.display(), panel);
                   });
        })) << "the island above every frame";

        auto title = screen.lookOutFor("label", "Build done");
        ASSERT_EQ(installed.quorvello({"island", "Build done"}).status, 0);
        EXPECT_TRUE(title.control());
        EXPECT_TRUE(eventually([&] {
            return std::ranges::all_of(panels(), [&](const testing::AppWindow& panel) {
                return testing::allItsOwn(screen.display(), panel);
            });
        })) << "the announcement's pixels all its own";
        testing::keepArtifact(screen.screenshot(),
                              std::string("e2e/icewm/island-announcement") + (replaced ? "-replaced" : ""));

        screen.movePointer(640, 600);
        screen.movePointer(640, 16);
        EXPECT_TRUE(screen.waitFor("push button", "Always")) << "the pointer on the notch opens the island";
        testing::keepArtifact(screen.screenshot(), std::string("e2e/icewm/island-hover") + (replaced ? "-replaced" : ""));
        screen.movePointer(640, 600);
        EXPECT_TRUE(eventually([&] { return !screen.find("push button", "Always"); })) << "closed again";
    }
}

} // namespace
} // namespace quorvello
