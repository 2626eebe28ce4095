// The app as a person sees it on a desktop without a system tray: installed in an emulated machine's
// /Applications and started on a virtual X display, it shows its strip at the top right of the screen, a click on
// the strip opens and closes the popover under it with the first run, and so does launching it again.
#include "commands/Wire.h"
#include "support/Artifacts.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"
#include "support/VirtualScreen.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;

// The app starts, and answers a click, in well under a second; the waits are long only so that a busy computer does
// not fail the test.
constexpr auto slowest = 20s;

// The screen is 1280 points wide; the strip of the bare icon is 30 wide and 24 high, the popover 320 wide under it.
const QPoint strip(1265, 12);
const QRect popover(960, 24, 320, 120);

bool shows(const QImage& screen, QPoint point)
{
    return !screen.isNull() && screen.pixel(point) != qRgb(0, 0, 0);
}

TEST(AppOnScreen, TheStripShowsAndAClickOrASecondLaunchOpensThePopoverUnderIt)
{
    testing::TempMachine machine;
    testing::TempHome home;
    testing::PrivateBus bus;
    testing::VirtualScreen screen;
    testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ASSERT_EQ(machine.control({"app", QUORVELLO_EXE, std::string(Wire::bundleIdentifier), "Quorvello"}).code, 0);
    const std::string installed = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
    ChildProcess app({installed});
    const auto popoverIs = [&](bool open) {
        return eventually([&] { return shows(screen.screenshot(), popover.center()) == open; }, slowest);
    };

    // Set up nothing yet: the popover opens by itself soon after the start.
    ASSERT_TRUE(eventually([&] {
        const QImage now = screen.screenshot();
        return shows(now, strip) && shows(now, popover.center());
    }, slowest)) << "no strip or no first-run popover";

    screen.click(strip.x(), strip.y());
    ASSERT_TRUE(popoverIs(false)) << "the click closes it";

    screen.click(strip.x(), strip.y());
    ASSERT_TRUE(popoverIs(true)) << "the click opens it";
    const QImage shown = screen.screenshot();
    testing::keepArtifact(shown, "e2e/app-on-screen");
    EXPECT_FALSE(shows(shown, {popover.left() - 1, popover.center().y()})) << "320 wide";
    const auto welcome = screen.waitFor("push button", "Continue");
    ASSERT_TRUE(welcome) << "the first run";
    EXPECT_TRUE(popover.united(welcome->rect).width() == popover.width()) << "in the popover";

    screen.click(strip.x(), strip.y());
    ASSERT_TRUE(popoverIs(false));
    const auto again = testing::runProgram({"/usr/bin/timeout", "20", installed});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(popoverIs(true)) << "launching it again opens the popover of the running app";
}

} // namespace
} // namespace quorvello
