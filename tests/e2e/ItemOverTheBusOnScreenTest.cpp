// The app's item of the desktop's tray over the session bus, clicked as a panel tells a click, while the app shows on a
// virtual X display: the menu it opens runs a loop of its own until it closes, and the item answers throughout.
#include "OnScreenApp.h"

#include "support/BusCall.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPoint>

#include <chrono>
#include <string>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using ItemOverTheBusOnScreen = testing::OnScreenApp;

// Where the menu shows: under the strip at the top right of the 1280-wide screen, which shows the app while no panel
// does, on the screen's black.
const QPoint inTheMenu(1100, 200);

// The item asked for its menu over ContextMenu, as a panel does: while the menu shows, a panel's reading of the item's
// properties and a second click are answered, and the item answers once the menus are closed. Told of the click from
// inside the bus library's processing, the app showed the menu there, and the first message to the item while it
// showed ended the item's reading of its connection for the rest of the run.
TEST_F(ItemOverTheBusOnScreen, TheItemAnswersWhileTheMenuOfItsClickShowsAndAfter)
{
    const auto app = installed.startActive();
    ASSERT_TRUE(eventually([&] { return installed.busItemTitle(app->pid()).has_value(); })) << "the item is on the bus";
    const auto clickAt = [&] {
        return testing::busCall(installed.busItem(app->pid()), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                "ContextMenu", {"ii", "400", "300"})
            .has_value();
    };
    const auto menuShows = [&] { return screen.screenshot().pixelColor(inTheMenu) != QColor(Qt::black); };
    ASSERT_FALSE(menuShows());

    ASSERT_TRUE(clickAt());
    ASSERT_TRUE(eventually(menuShows)) << "the menu shows";
    EXPECT_TRUE(installed.busItemTitle(app->pid())) << "read while the menu shows";
    EXPECT_TRUE(clickAt()) << "clicked again while it shows";
    EXPECT_TRUE(installed.busItemTitle(app->pid())) << "read after the second click";

    EXPECT_TRUE(eventually([&] {
        screen.press("Escape");
        return !menuShows();
    })) << "the menus close";
    EXPECT_TRUE(installed.busItemTitle(app->pid())) << "read once they closed";
}

} // namespace
} // namespace quorvello
