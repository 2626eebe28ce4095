/*
 * Checks the popover's height rule and the test for whether its content needs resizing, both as
 * plain calculations without a window.
 */
#include "menubar/PopoverSize.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(PopoverSize, TheHeightIsThePagesWithinTheScreen)
{
    struct Case {
        const char* what;
        bool settings;
        double panel;
        std::optional<double> screen;
        double height;
    };
    // The bound is the screen's height less 40, and 860 without a screen. It is applied last: on a
    // screen of 140 a panel of 90 is first raised to 120, then cut to 100. The settings page asks
    // for 620 whatever the panel's height.
    const std::vector<Case> cases = {
        {"a short panel gets the minimum", false, 90, 900, 120},
        {"a panel's height is rounded up", false, 419.2, 900, 420},
        {"a whole height stays", false, 420, 900, 420},
        {"the settings page", true, 90, 900, 620},
        {"the settings page on a small screen", true, 90, 500, 460},
        {"a tall panel on a small screen", false, 700, 500, 460},
        {"on a tiny screen the bound wins over the minimum", false, 90, 140, 100},
        {"no screen", false, 1000, std::nullopt, 860},
        {"the settings page without a screen", true, 1000, std::nullopt, 620},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverSize::height(c.settings, c.panel, c.screen), c.height) << c.what;
}

TEST(PopoverSize, AContentOf320WideWithinAPointIsLeftAsItIs)
{
    // A height off by exactly 1 either way is tolerated and 1.5 is not, while a width off by 1
    // already calls for a resize.
    EXPECT_FALSE(PopoverSize::needsResize(320, 420, 420));
    EXPECT_FALSE(PopoverSize::needsResize(320, 420, 421));
    EXPECT_FALSE(PopoverSize::needsResize(320, 420, 419));
    EXPECT_TRUE(PopoverSize::needsResize(320, 420, 421.5));
    EXPECT_TRUE(PopoverSize::needsResize(319, 420, 420));
    EXPECT_TRUE(PopoverSize::needsResize(0, 0, 120));
}

} // namespace
} // namespace quorvello
