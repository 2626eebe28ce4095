#include "menubar/Placement.h"
#include "support/RectText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace Placement;

// The popover as it first opens.
const QSize popover(320, 348);

Screen whole(QRect geometry, double ratio, bool primary = true)
{
    return {geometry, geometry, ratio, primary};
}

const Screens once{whole({0, 0, 1280, 800}, 1)};
const Screens twice{whole({0, 0, 1280, 800}, 2)};
// Side by side: the left one 2560 x 1600 pixels at twice the scale, the right one, the primary, 1920 x 1080 at once.
const Screens sideBySide{whole({0, 0, 1280, 800}, 2, false), whole({2560, 0, 1920, 1080}, 1)};

const Panel top{{0, 0, 1280, 26}};
const Panel bottom{{0, 774, 1280, 26}};
const Panel left{{0, 0, 40, 800}};
const Panel right{{1240, 0, 40, 800}};

TEST(Placement, PixelsAreTheAppsCoordinatesByTheScreenThatHoldsThem)
{
    struct Case {
        const char* name;
        const Screens& screens;
        QPoint pixel;
        QPoint expected;
    };
    const Case cases[] = {
        {"at once the scale", once, {1000, 10}, {1000, 10}},
        {"at twice", twice, {2537, 13}, {1268, 6}},
        {"on the left of two, at twice", sideBySide, {2559, 1599}, {1279, 799}},
        {"on the right of two, at once", sideBySide, {2600, 500}, {2600, 500}},
        {"off every screen, by the nearest", twice, {100000, 100000}, {50000, 50000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromPixels(c.screens, c.pixel), c.expected);
    }
    EXPECT_EQ(fromPixels(sideBySide, QRect(0, 1548, 2560, 52)), QRect(0, 774, 1280, 26)) << "a panel at twice";
}

// The strip at the top right of the work area: a work area that is empty, off the screen, wrapped round or too small
// for it gives way to the screen, one that reaches off the screen is cut to it. The strip went off the screen whole at
// x -30, or lost 14 of its 24 rows in the corner.
TEST(Placement, TheStripGoesToTheTopRightOfTheWorkAreaWhereThatHoldsItElseOfTheScreen)
{
    const QSize strip(30, 24);
    struct Case {
        const char* name;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"below a top panel", {0, 26, 1280, 774}, {1250, 26, 30, 24}},
        {"beyond the screen", {-100, 26, 1500, 900}, {1250, 26, 30, 24}},
        {"empty", {0, 0, 0, 0}, {1250, 0, 30, 24}},
        {"off the screen", {3000, 3000, 200, 200}, {1250, 0, 30, 24}},
        {"wrapped round", {-500, -500, 300, 200}, {1250, 0, 30, 24}},
        {"in a corner", {1270, 790, 10, 10}, {1250, 0, 30, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screens screens{{QRect(0, 0, 1280, 800), c.available, 1, true}};
        EXPECT_EQ(topRight(screens, strip), c.expected);
        EXPECT_TRUE(screens.front().geometry.contains(place(screens, {c.expected, Side::below}, popover)))
            << "and the popover below it on the screen";
    }
    EXPECT_EQ(topRight({}, strip), std::nullopt);
}

// A click a tray told at a point, with the pointer somewhere: the popover beside the inner edge of the panel clicked,
// on the screen. A panel at the left, as high as the screen, got it below the screen; a panel at twice the scale tells
// its own units, and mate-panel (0, 26) wherever the icon is, which put it in the middle of the screen.
TEST(Placement, AClickedPanelHasThePopoverBesideItsInnerEdge)
{
    const Screens withWork{{QRect(0, 0, 1280, 800), QRect(0, 26, 1280, 774), 1, true}};
    struct Case {
        const char* name;
        const Screens& screens;
        Panels panels;
        std::optional<QPoint> told;
        QPoint pointer;
        QRect expected;
    };
    const Case cases[] = {
        {"top", once, {top}, QPoint(1000, 10), {1000, 10}, {840, 26, 320, 348}},
        {"bottom", once, {bottom}, QPoint(1000, 790), {1000, 790}, {840, 426, 320, 348}},
        {"left", once, {left}, QPoint(20, 400), {20, 400}, {40, 226, 320, 348}},
        {"right", once, {right}, QPoint(1260, 400), {1260, 400}, {920, 226, 320, 348}},
        {"near the pointer: as told", once, {top}, QPoint(1000, 10), {1020, 20}, {840, 26, 320, 348}},
        {"in other units: at the pointer", twice, {top}, QPoint(634, 6), {1268, 13}, {960, 26, 320, 348}},
        {"off the panel at the top: at the pointer", once, {{{0, 0, 1280, 24}}}, QPoint(0, 26), {1000, 12},
         {840, 24, 320, 348}},
        {"off the panel at the bottom: at the pointer", once, {{{0, 776, 1280, 24}}}, QPoint(0, 26), {1000, 788},
         {840, 428, 320, 348}},
        {"none told: at the pointer", once, {bottom}, std::nullopt, {600, 790}, {440, 426, 320, 348}},
        {"the keyboard's, the pointer anywhere: as told", once, {top, bottom}, QPoint(1000, 10), {600, 400},
         {840, 26, 320, 348}},
        {"absurd: at the pointer's panel", once, {top}, QPoint(100000, 100000), {1000, 10}, {840, 26, 320, 348}},
        {"absurd, the pointer on no panel: on the screen", withWork, {top}, QPoint(100000, 100000), {600, 400},
         {960, 452, 320, 348}},
        {"no panel: below the point in the upper half", withWork, {}, QPoint(600, 10), {600, 10},
         {440, 26, 320, 348}},
        {"no panel: above the point in the lower half", once, {}, QPoint(600, 700), {600, 700}, {440, 352, 320, 348}},
        {"the right screen's bottom panel, its right end", sideBySide, {{{2560, 1050, 1920, 30}}}, QPoint(4470, 1060),
         {4470, 1060}, {4160, 702, 320, 348}},
        {"the left screen's top panel", sideBySide, {{{0, 0, 1280, 26}}}, QPoint(1270, 10), {1270, 10},
         {960, 26, 320, 348}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect shown = place(c.screens, clicked(c.screens, c.panels, c.told, c.pointer), popover);
        EXPECT_EQ(shown, c.expected) << testing::rectText(shown);
    }
}

// Before any click, as `quorvello open` and the first run open it: beside the panel that holds the tray, or the one
// nearest the top right corner of the primary screen, else at the top right of its work area. It opened below the
// window at the top right pixel: a maximised window's lower edge, at the bottom of the screen.
TEST(Placement, BeforeAnyClickThePopoverHangsFromThePanelWithTheTray)
{
    const Panel bottomTray{bottom.rect, true};
    struct Case {
        const char* name;
        Screens screens;
        Panels panels;
        QRect expected;
    };
    const Case cases[] = {
        {"the tray's panel at the bottom", once, {top, bottomTray}, {960, 426, 320, 348}},
        {"no tray: the top panel, nearest", once, {bottom, top}, {960, 26, 320, 348}},
        {"no tray: the right panel, nearest", once, {left, right}, {920, 0, 320, 348}},
        {"no panel", {{QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770), 1, true}}, {}, {960, 30, 320, 348}},
        {"no panel, no work area", {{QRect(0, 0, 1280, 800), QRect(0, 0, 0, 0), 1, true}}, {}, {960, 0, 320, 348}},
        {"the primary on the right", sideBySide, {}, {4160, 0, 320, 348}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect shown = place(c.screens, beforeClick(c.screens, c.panels), popover);
        EXPECT_EQ(shown, c.expected) << testing::rectText(shown);
    }
}

// The icon's own window in an X11 tray: beside the panel that holds it, else below it at the top of the screen and
// above it at the bottom.
TEST(Placement, AnIconInATrayHasThePopoverBesideItsPanelElseBesideItself)
{
    struct Case {
        const char* name;
        Panels panels;
        QRect icon;
        QRect expected;
    };
    const Case cases[] = {
        {"in a bottom panel", {bottom}, {1000, 776, 22, 22}, {850, 426, 320, 348}},
        {"in a left panel", {left}, {9, 100, 22, 22}, {40, 0, 320, 348}},
        {"at the top, no panel", {}, {1256, 0, 24, 24}, {960, 24, 320, 348}},
        {"at the bottom, no panel", {}, {1256, 776, 24, 24}, {960, 428, 320, 348}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect shown = place(once, around(once, c.panels, c.icon), popover);
        EXPECT_EQ(shown, c.expected) << testing::rectText(shown);
    }
}

} // namespace
} // namespace quorvello
