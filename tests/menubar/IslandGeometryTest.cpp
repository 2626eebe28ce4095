/*
 * Checks two calculations by table: placing the notch, hover target and display on a list of
 * screens, and converting rectangles to coordinates that count down from the top. Desk rectangles
 * have y growing upwards from their bottom edge, so whatever hangs from a screen's top has y =
 * screen y + screen height - own height. Each case carries a name that is printed when it fails.
 */
#include "menubar/IslandGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvello {

// Lets a failed comparison print the rectangles. It stands outside the unnamed namespace because
// GoogleTest finds it by argument-dependent lookup in the namespace of DeskRect.
std::ostream& operator<<(std::ostream& out, const DeskRect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

constexpr double statusBar = 24;
const DeskRect laptop{0, 0, 1512, 982};
const DeskRect external{-1920, 0, 1920, 1080};

IslandScreen screen(DeskRect frame, std::optional<DisplayNotch> notch, bool main)
{
    return IslandScreen::withNotch(frame, notch, main);
}

TEST(IslandGeometry, TheIslandHangsFromTheNotchOfTheFirstScreenWithOne)
{
    struct Case {
        const char* name;
        std::vector<IslandScreen> screens;
        bool hasNotch;
        DeskRect notch;
        DeskRect display;
    };
    // Height 32 with 656 free on either side of the 1512 wide laptop leaves a notch 1512 - 656 -
    // 656 = 200 wide at x = 656, y = 982 - 32 = 950.
    const DisplayNotch notch{32, 656, 656};
    // The fallback is 180 wide and as high as the status bar: on the laptop x = (1512 - 180) / 2 =
    // 666 and y = 982 - 24 = 958. The display is centred on the notch, not on the screen: 2520 +
    // 212 / 2 - 200 = 2426 for the off-centre one.
    const std::vector<Case> cases = {
        {"no screen at all", {}, false, {0, 0, 0, 0}, {-200, -132, 400, 132}},
        {"a screen without a notch: the fallback at its top centre", {screen(laptop, std::nullopt, true)}, false,
         {666, 958, 180, 24}, {556, 850, 400, 132}},
        {"the notch between the menu bar's areas", {screen(laptop, notch, true)}, true, {656, 950, 200, 32},
         {556, 850, 400, 132}},
        {"an inset without the right area: the fallback, on that screen",
         {screen(external, std::nullopt, true), screen({0, 0, 1512, 982}, DisplayNotch{32, 656, 0}, false)}, true,
         {666, 958, 180, 24}, {556, 850, 400, 132}},
        {"an inset without the left area", {screen(laptop, DisplayNotch{32, 0, 656}, true)}, true,
         {666, 958, 180, 24}, {556, 850, 400, 132}},
        {"the first screen with a notch, though not the main one",
         {screen(external, std::nullopt, true), screen({1920, -200, 1512, 982}, DisplayNotch{38, 600, 700}, false),
          screen({3432, 0, 1512, 982}, notch, false)},
         true, {2520, 744, 212, 38}, {2426, 650, 400, 132}},
        {"no notch anywhere: the main screen, though not the first",
         {screen(laptop, std::nullopt, false), screen(external, std::nullopt, true)}, false, {-1050, 1056, 180, 24},
         {-1160, 948, 400, 132}},
    };
    for (const Case& c : cases) {
        const IslandPlacement placement = IslandGeometry::place(c.screens, statusBar);
        EXPECT_EQ(placement.hasNotch, c.hasNotch) << c.name;
        EXPECT_EQ(placement.notch, c.notch) << c.name;
        EXPECT_EQ(placement.hoverTarget, c.notch) << c.name;
        EXPECT_EQ(placement.display, c.display) << c.name;
    }
}

TEST(IslandGeometry, TurningToTheWindowSystemsCoordinatesFlipsAboutTheMainScreensBottom)
{
    struct Case {
        const char* name;
        DeskRect desk;
        double mainBottom;
        DeskRect topLeft;
    };
    const std::vector<Case> cases = {
        {"the panel under the main screen's top edge", {556, 850, 400, 132}, 982, {556, 0, 400, 132}},
        {"a screen above the main one", {0, 982, 1920, 1080}, 982, {0, -1080, 1920, 1080}},
        {"a main screen below another in the window system", {556, 850, 400, 132}, 1080 + 982,
         {556, 1080, 400, 132}},
        {"no screen", {-200, -132, 400, 132}, 0, {-200, 0, 400, 132}},
    };
    for (const Case& c : cases) {
        // The result's y is mainBottom - (y + height), for example 982 - (982 + 1080) = -1080. The
        // formula undoes itself, so one function serves both directions.
        EXPECT_EQ(IslandGeometry::toTopLeft(c.desk, c.mainBottom), c.topLeft) << c.name;
        EXPECT_EQ(IslandGeometry::toTopLeft(c.topLeft, c.mainBottom), c.desk) << c.name << ", and back";
    }
}

} // namespace
} // namespace quorvello
