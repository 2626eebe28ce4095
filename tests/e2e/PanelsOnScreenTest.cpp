// The popover beside the panel the status item is in, whole on the screen, measured on the virtual screen: after a
// click that a tray over the session bus tells on a panel at the left or the right, and before any click beside the
// panel that holds the tray. (Clicks on the icon in the desktops' own panels: DesktopPanelsOnScreenTest.)
#include "OnScreenApp.h"
#include "Openbox.h"
#include "TrayHost.h"
#include "XfcePanel.h"

#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/WatcherStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::Dock;
using testing::eventually;
const QColor light(0xDC, 0xDA, 0xD5);

class PanelsOnScreen : public testing::OnScreenApp {
protected:
    // Waits for the popover to show where `placed` says it belongs, whole on the screen.
    ::testing::AssertionResult opensWhole(const std::function<bool(const QRect&)>& placed) const
    {
        const QRect whole(QPoint(0, 0), screen.screenshot().size());
        std::optional<QRect> shown;
        if (eventually([&] { return (shown = testing::popoverArea(screen.display())) && placed(*shown); })
            && whole.contains(*shown))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the popover at " << (shown ? shown->x() : -1) << ","
                                             << (shown ? shown->y() : -1);
    }

    void close() const
    {
        screen.press("Escape");
        ASSERT_TRUE(eventually([&] { return !testing::popoverArea(screen.display()); }));
    }
};

// A panel as high as the screen at the left (known by its strut) and at the right (by its type), the icon in it over
// the bus, clicked there: the panel's own point told, the pointer on it. The popover opens beside the panel's inner
// edge, whole on the screen. At the left it opened below the screen, as it hung from the panel's bottom.
TEST_F(PanelsOnScreen, AClickOnAPanelAtTheLeftOrTheRightOpensThePopoverBesideIt)
{
    const auto watcher = testing::WatcherStandIn::start(testing::WatcherStandIn::Mode::panel);
    const auto app = installed.startActive();
    ASSERT_TRUE(eventually(
        [&] {
            const auto items = testing::WatcherStandIn::steer("Items");
            return items && !items->at(0).empty() && !testing::stripShown(screen.display());
        }))
        << "the icon shows over the bus";
    for (const auto& [name, rect, edge, mark] :
         {std::tuple{"left", QRect(0, 0, 40, 800), Dock::Edge::left, Dock::Mark::strut},
          std::tuple{"right", QRect(1240, 0, 40, 800), Dock::Edge::right, Dock::Mark::dock}}) {
        SCOPED_TRACE(name);
        const Dock panel(screen.display(), rect, edge, mark);
        const QPoint at = rect.center();
        screen.movePointer(at.x(), at.y());
        ASSERT_TRUE(testing::WatcherStandIn::steer("Click", {"sii", "Activate", std::to_string(at.x()),
                                                             std::to_string(at.y())}));
        EXPECT_TRUE(opensWhole([&](const QRect& shown) {
            return edge == Dock::Edge::left ? shown.left() == rect.right() + 1 : shown.right() == rect.left() - 1;
        }));
        testing::keepArtifact(screen.screenshot(), std::string("e2e/panels/") + name);
        close();
    }
}

// Xfce's panel at the bottom, which holds the tray and the icon, a panel without a tray at the top, nearer the top right
// corner, and a maximised window between them: `quorvello open` before any click opens the popover above the bottom
// panel, whole on the screen. It hung from the window at the screen's top right pixel, the maximised one, over the
// bottom panel.
TEST_F(PanelsOnScreen, BeforeAnyClickThePopoverOpensBesideThePanelThatHoldsTheTray)
{
    const testing::XfcePanel panel(screen, installed.home.path(), light, 1, testing::XfcePanel::Edge::bottom);
    const auto app = installed.startActive();
    ASSERT_TRUE(eventually(
        [&] { return panel.icons(screen.screenshot()).size() == 1 && !testing::stripShown(screen.display()); }))
        << "the icon in the panel";
    const Dock top(screen.display(), QRect(0, 0, 1280, 26), Dock::Edge::top, Dock::Mark::dock);
    const testing::Cover maximised(screen.display(), QRect(0, 26, 1280, panel.area().top() - 26), true);
    ASSERT_EQ(installed.quorvello({"open"}).status, 0);
    EXPECT_TRUE(opensWhole([&](const QRect& shown) { return shown.bottom() == panel.area().top() - 1; }));
    testing::keepArtifact(screen.screenshot(), "e2e/panels/before-any-click");
}

} // namespace
} // namespace quorvello
