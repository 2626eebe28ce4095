// The status icon in Xfce's own panel (xfce4-panel with its notification area), which takes icons over the session bus
// and as X11 tray windows both, measured from the screen's pixels on a virtual display: the icon fills the picture
// the panel shows and reads in each state on a light and a dark panel, at once and twice the scale; a panel started
// after the app, ended and started again leaves the icon in it or the strip on the screen, never neither for long
// and never two icons; beside a watcher of its own the panel shows the icon once; and a click on the icon opens the
// popover below the panel.
#include "OnScreenApp.h"
#include "TrayHost.h"
#include "XfcePanel.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/PortalStandIn.h"
#include "support/WatcherStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::XfcePanel;
const QColor light(0xDC, 0xDA, 0xD5);
const QColor dark(0x2B, 0x2B, 0x2D);

class XfcePanelOnScreen : public testing::OnScreenApp {
protected:
    // The one icon the panel shows, the strip not over it; nothing while it shows none or more.
    std::optional<QRect> theIcon(const XfcePanel& panel, const QImage& picture) const
    {
        const auto strip = testing::stripArea(screen.display(), 24);
        std::vector<QRect> icons;
        for (const QRect& icon : panel.icons(picture))
            if (!strip || !strip->intersects(icon))
                icons.push_back(icon);
        if (icons.size() != 1)
            return std::nullopt;
        return icons.front();
    }
};

// The panel started before the app, light and then dark with the desktop's look to match, at once and twice the
// scale: the icon is at least 15 lines wide at once the scale (30 at twice), each state's strongest pixel stands out
// from the panel by 3 to 1, and watching's lid stands apart from holding's by 2.1 to 1, as far as on trayer's tray.
// The panel takes the largest picture offered and scales it to its icons' size: a small glyph in the middle of a large
// picture showed as a speck of 6 by 4.
TEST_F(XfcePanelOnScreen, TheIconFillsThePanelsPictureAndReadsInEachStateOnALightAndADarkPanelAtEachScale)
{
    for (const int scale : {1, 2})
        for (const auto& [colour, scheme] : {std::pair{light, "2"}, std::pair{dark, "1"}}) {
            const std::string name = colour.name().mid(1).toStdString() + "-" + std::to_string(scale) + "x";
            SCOPED_TRACE(name);
            const auto portal = testing::PortalStandIn::saying(scheme);
            const XfcePanel panel(screen, installed.home.path(), colour, scale);
            const testing::ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
            const auto app = installed.startActive();
            std::map<std::string, QImage> shown;
            QImage before;
            ASSERT_TRUE(eventually([&] { return theIcon(panel, before = screen.screenshot()).has_value(); }));
            QRect box;
            for (const auto& [state, mode] :
                 {std::pair{"off", "off"}, std::pair{"watching", "auto"}, std::pair{"holding", "on"}}) {
                SCOPED_TRACE(state);
                ASSERT_EQ(installed.quorvello({mode}).status, 0);
                QColor strongest;
                // The state's own picture, once the one before no longer shows.
                const auto reads = [&] {
                    const QImage picture = screen.screenshot();
                    const auto icon = theIcon(panel, picture);
                    if (!icon || picture.copy(panel.area()) == before.copy(panel.area()))
                        return false;
                    box = *icon;
                    shown[state] = picture;
                    strongest = testing::Contrast::strongestOn(picture.copy(box), colour);
                    return box.width() >= 15 * scale && testing::Contrast::ratio(strongest, colour) >= 3;
                };
                EXPECT_TRUE(eventually(reads)) << box.width() << " wide, strongest "
                                                    << strongest.name().toStdString();
                before = shown[state];
                testing::keepArtifact(shown[state].copy(box).scaled(box.size() * 8),
                                      "e2e/xfce-panel/" + name + "-" + state);
            }
            // The lids: what each shows where the other does not.
            const QImage watching = shown["watching"].copy(box);
            const QImage holding = shown["holding"].copy(box);
            const QColor watchingLid = testing::Contrast::addedInk(watching, holding);
            const QColor holdingLid = testing::Contrast::addedInk(holding, watching);
            EXPECT_GE(testing::Contrast::ratio(watchingLid, holdingLid), 2.1)
                << watchingLid.name().toStdString() << " and " << holdingLid.name().toStdString();
        }
}

// The panel started after the app, ended and started again, five times, and then the same with the panel started
// before the app: sampled every half second throughout, the screen never shows neither the icon nor the strip for more
// than 3 s, and never two icons. With the panel started after the app, no icon was ever offered to it over the bus,
// and once the panel the app started beside ended, nothing of the app was on the screen.
TEST_F(XfcePanelOnScreen, APanelStartedEndedAndStartedAgainAlwaysLeavesTheIconInItOrTheStrip)
{
    screen.paintBackground(QColor(Qt::magenta));
    const QRect band(0, 0, screen.screenshot().width(), 26);
    for (const bool panelFirst : {false, true}) {
        SCOPED_TRACE(panelFirst ? "the panel first" : "the app first");
        std::optional<XfcePanel> panel;
        if (panelFirst)
            panel.emplace(screen, installed.home.path(), light);
        const auto app = installed.startActive();
        std::atomic<bool> sampling = true;
        std::atomic<int> twoIcons = 0;
        std::atomic<long long> longestGap = 0;
        std::thread sampler([&] {
            auto lastSeen = std::chrono::steady_clock::now();
            while (sampling) {
                const QImage picture = screen.screenshot();
                const auto strip = testing::stripArea(screen.display(), 24);
                int icons = 0;
                for (const QRect& icon : testing::panelIcons(picture, band, light))
                    icons += !strip || !strip->intersects(icon);
                twoIcons += icons > 1;
                const auto now = std::chrono::steady_clock::now();
                if (icons > 0 || strip)
                    lastSeen = now;
                longestGap =
                    std::max<long long>(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSeen).count());
                std::this_thread::sleep_for(500ms);
            }
        });
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (!panel)
                panel.emplace(screen, installed.home.path(), light);
            EXPECT_TRUE(eventually([&] { return theIcon(*panel, screen.screenshot()).has_value(); }))
                << "the icon in the panel";
            std::this_thread::sleep_for(1s);
            panel.reset();
            EXPECT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip";
            std::this_thread::sleep_for(1s);
        }
        sampling = false;
        sampler.join();
        EXPECT_EQ(twoIcons, 0) << "samples with two icons";
        EXPECT_LE(longestGap, 3000) << "ms with neither the icon nor the strip";
    }
}

// A click on the icon opens the popover below the panel, whole on the screen, near the click: it opened at the
// pointer, over the panel's lower lines. So does `quorvello open` before any click, at the panel's right end; and a
// right click, or a click with the control key, opens the menu below the panel, not the popover.
TEST_F(XfcePanelOnScreen, AClickOnTheIconOpensThePopoverWholeBelowThePanel)
{
    const XfcePanel panel(screen, installed.home.path(), light);
    const auto app = installed.startActive();
    std::optional<QRect> icon;
    ASSERT_TRUE(eventually([&] { return (icon = theIcon(panel, screen.screenshot())).has_value(); }));
    const QRect whole(QPoint(0, 0), screen.screenshot().size());
    const auto popover = [&] { return testing::popoverArea(screen.display()); };
    const auto belowThePanel = [&](const QRect& shown) {
        return shown.top() >= panel.area().bottom() + 1 && whole.contains(shown);
    };

    ASSERT_EQ(installed.quorvello({"open"}).status, 0);
    std::optional<QRect> opened;
    EXPECT_TRUE(eventually([&] { return (opened = popover()) && belowThePanel(*opened); }))
        << (opened ? opened->y() : -1);
    screen.press("Escape");
    ASSERT_TRUE(eventually([&] { return !popover(); }));

    screen.click(icon->center().x(), icon->center().y());
    EXPECT_TRUE(screen.waitFor("push button", "Now")) << "a click opens the popover";
    EXPECT_TRUE(eventually([&] { return (opened = popover()) && belowThePanel(*opened); }))
        << (opened ? opened->y() : -1);
    EXPECT_LE(opened->left(), icon->center().x()) << "near the click";
    testing::keepArtifact(screen.screenshot(), "e2e/xfce-panel/popover");
    screen.click(icon->center().x(), icon->center().y());
    ASSERT_TRUE(eventually([&] { return !popover(); })) << "and closes it";

    const QRect below(0, panel.area().bottom() + 1, whole.width(), 300);
    const QImage bare = screen.still().copy(below);
    for (const auto& [button, holding, shot] :
         {std::tuple{3, "", "e2e/xfce-panel/menu-right-click"}, std::tuple{1, "ctrl", "e2e/xfce-panel/menu-ctrl-click"}}) {
        SCOPED_TRACE(shot);
        screen.click(icon->center().x(), icon->center().y(), button, holding);
        EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(below) != bare; }))
            << "the menu opens below the panel";
        testing::keepArtifact(screen.screenshot(), shot);
        EXPECT_FALSE(screen.find("push button", "Now")) << "the menu, not the popover";
        screen.press("Escape");
        EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(below) == bare; })) << "and closes";
    }
}

// Beside a watcher that runs apart from it, as a desktop's background service does, Xfce's panel shows that watcher's
// items without telling it of itself, so the watcher says no panel shows them: the panel shows the icon once, and the
// strip does not show. Taken at the watcher's word, the app gave the icon to the panel's X11 tray too, and the panel
// showed it twice.
TEST_F(XfcePanelOnScreen, BesideAWatcherOfItsOwnThePanelShowsTheIconOnceAndNoStrip)
{
    const auto watcher = testing::WatcherStandIn::start(testing::WatcherStandIn::Mode::none);
    ASSERT_TRUE(eventually([] { return testing::WatcherStandIn::steer("Items").has_value(); })) << "the watcher runs";
    const XfcePanel panel(screen, installed.home.path(), light, 1, XfcePanel::Edge::top, 26, XfcePanel::Watcher::apart);
    const auto app = installed.startActive();
    EXPECT_TRUE(eventually([&] {
        return theIcon(panel, screen.screenshot()).has_value() && !testing::stripShown(screen.display());
    }));
    EXPECT_TRUE(installed.holdsFor(2, [&] {
        return theIcon(panel, screen.screenshot()).has_value() && !testing::stripShown(screen.display());
    })) << "and so it stays";
    testing::keepArtifact(screen.screenshot(), "e2e/xfce-panel/beside-a-watcher");
}

// The quick menu opened from the icon with a middle click, and with a click with the control key held, stays open
// while the state changes (the panel reads the new pictures meanwhile) and closes with Escape: the panel still shows
// one icon, which answers a click by opening the popover. The menu ran a loop of its own inside the item's reading of
// the bus, whose reads refused while it ran: the icon was dead from then on, and the X11 icon docked beside it.
TEST_F(XfcePanelOnScreen, TheIconAnswersAfterItsMenuWasOpenWhileTheStateChanged)
{
    const XfcePanel panel(screen, installed.home.path(), light);
    const auto app = installed.startActive();
    std::optional<QRect> icon;
    ASSERT_TRUE(eventually([&] { return (icon = theIcon(panel, screen.screenshot())).has_value(); }));
    const QRect below(0, panel.area().bottom() + 1, screen.screenshot().width(), 300);
    for (const auto& [button, holding, mode] : {std::tuple{2, "", "on"}, std::tuple{1, "ctrl", "auto"}}) {
        SCOPED_TRACE(std::to_string(button) + holding);
        const QImage bare = screen.still().copy(below);
        const QImage iconBefore = screen.still().copy(*icon);
        screen.click(icon->center().x(), icon->center().y(), button, holding);
        // Off the icon, whose tooltip the panel shows under it once the menu is gone.
        screen.movePointer(below.center().x(), below.bottom());
        ASSERT_TRUE(eventually([&] { return screen.screenshot().copy(below) != bare; })) << "the menu opens";
        ASSERT_EQ(installed.quorvello({mode}).status, 0);
        EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(*icon) != iconBefore; }))
            << "the panel shows the new state while the menu is open";
        screen.press("Escape");
        ASSERT_TRUE(eventually([&] { return screen.screenshot().copy(below) == bare; })) << "the menu closes";
    }
    EXPECT_TRUE(eventually([&] { return theIcon(panel, screen.still()) == icon; })) << "one icon, where it was";
    screen.click(icon->center().x(), icon->center().y());
    EXPECT_TRUE(screen.waitFor("push button", "Now")) << "a click opens the popover";
}

} // namespace
} // namespace quorvello
