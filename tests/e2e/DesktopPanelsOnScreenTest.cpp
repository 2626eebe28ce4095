// The status icon in LXQt's and MATE's own panels on a virtual display, which take icons over the session bus (MATE's
// as X11 tray windows too), measured from the screen's pixels: at the top of the screen, the icon shows exactly once
// whether the panel starts before the app or after it, the strip goes once it does, and a panel that ends leaves the
// strip. On a dark panel of each of the three desktops, Xfce's too, the glyph itself reads in each state, and a click on
// the icon opens the popover beside the panel by the icon, at the top and the bottom, at once and twice the scale; a
// right click shows the app's quick menu in the panel's own menu, where a row chosen takes effect.
#include "LxqtPanel.h"
#include "MatePanel.h"
#include "OnScreenApp.h"
#include "TrayHost.h"
#include "XfcePanel.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
const QColor light(0xDC, 0xDA, 0xD5);
const QColor dark(0x2B, 0x2B, 0x2D);

template <class Panel>
constexpr bool isLxqt = std::is_same_v<Panel, testing::LxqtPanel>;

template <class Panel>
class DesktopPanelOnScreen : public testing::OnScreenApp {
protected:
    // The icon shows in the panel once, and the strip does not.
    bool iconOnceAlone(const Panel& panel) const
    {
        return panel.icons(screen.screenshot()).size() == 1 && !testing::stripShown(screen.display());
    }
};

struct PanelNames {
    template <class Panel>
    static std::string GetName(int)
    {
        return isLxqt<Panel> ? "Lxqt" : "Mate";
    }
};
using Panels = ::testing::Types<testing::LxqtPanel, testing::MatePanel>;
TYPED_TEST_SUITE(DesktopPanelOnScreen, Panels, PanelNames);

// The panel started before the app, and after it (the strip showing first): the icon shows in it within 10 s, once,
// the strip gone, and stays so for two of the app's ticks; once the panel ends, the strip shows again.
TYPED_TEST(DesktopPanelOnScreen, TheIconShowsOnceWhicheverStartsFirstAndTheStripOnceThePanelEnds)
{
    const testing::VirtualScreen& screen = this->screen;
    for (const bool panelFirst : {true, false}) {
        SCOPED_TRACE(panelFirst ? "the panel first" : "the app first");
        std::optional<TypeParam> panel;
        if (panelFirst)
            panel.emplace(screen, this->installed.home.path(), light);
        const auto app = this->installed.startActive();
        if (!panelFirst) {
            ASSERT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip";
            panel.emplace(screen, this->installed.home.path(), light);
        }
        EXPECT_TRUE(eventually([&] { return this->iconOnceAlone(*panel); })) << "the icon, the strip gone";
        EXPECT_TRUE(testing::InstalledApp::holdsFor(2, [&] { return this->iconOnceAlone(*panel); }))
            << "and so it stays";
        panel.reset();
        EXPECT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip again";
    }
}

template <class Panel>
using DarkPanelOnScreen = testing::OnScreenApp;

struct AllPanelNames {
    template <class Panel>
    static std::string GetName(int)
    {
        if constexpr (std::is_same_v<Panel, testing::XfcePanel>)
            return "Xfce";
        return PanelNames::GetName<Panel>(0);
    }
};
using AllPanels = ::testing::Types<testing::XfcePanel, testing::LxqtPanel, testing::MatePanel>;
TYPED_TEST_SUITE(DarkPanelOnScreen, AllPanels, AllPanelNames);

template <class Panel>
using PanelClickOnScreen = testing::OnScreenApp;
TYPED_TEST_SUITE(PanelClickOnScreen, AllPanels, AllPanelNames);

// A dark panel at once the scale at the top and at the bottom of the screen, and at twice the scale (the app's and the
// panel's) at the top, shows its colour above and below the icon, the pointer left where the click before was: no
// button of its own round it. A click on the icon opens the popover (the app's window as wide as it is) beside the
// panel, below it at the top and above it at the bottom, whole on the screen and by the icon: its width spans the
// click. It hung from the point the panel tells Activate taken as the screen's pixels, and they tell another: Xfce's
// and LXQt's panels at twice the scale their own units, half the screen's pixels, so it opened 300 pixels left of the
// click; MATE's notification area the icon's place in its own window, (0, 26) for an icon at the panel's right end, so
// it opened at the screen's left end.
TYPED_TEST(PanelClickOnScreen, AClickOnTheIconOpensThePopoverBesideThePanelByTheIcon)
{
    using Edge = testing::DesktopPanel::Edge;
    const testing::VirtualScreen& screen = this->screen;
    const QRect whole(QPoint(0, 0), screen.screenshot().size());
    for (const auto& [scale, edge] : {std::pair{1, Edge::top}, std::pair{2, Edge::top}, std::pair{1, Edge::bottom}}) {
        const std::string name = AllPanelNames::GetName<TypeParam>(0) + "-" + std::to_string(scale) + "x-"
            + (edge == Edge::top ? "top" : "bottom");
        SCOPED_TRACE(name);
        const TypeParam panel(screen, this->installed.home.path(), dark, scale, edge);
        const testing::ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
        const auto app = this->installed.startActive();
        std::vector<QRect> icons;
        ASSERT_TRUE(eventually([&] { return (icons = panel.icons(screen.screenshot())).size() == 1; }));
        EXPECT_LT(icons.front().height(), panel.area().height()) << "the panel's colour round the icon";
        const QPoint click = icons.front().center();
        screen.click(click.x(), click.y());
        std::optional<QRect> opened;
        ASSERT_TRUE(eventually([&] { return (opened = testing::popoverArea(screen.display(), scale)).has_value(); }))
            << "the popover";
        testing::keepArtifact(screen.still(), "e2e/desktop-panels/" + name + "-popover");
        EXPECT_TRUE(whole.contains(*opened)) << "whole on the screen";
        if (edge == Edge::top)
            EXPECT_EQ(opened->top(), panel.area().bottom() + 1) << "below the panel";
        else
            EXPECT_EQ(opened->bottom(), panel.area().top() - 1) << "above the panel";
        EXPECT_TRUE(opened->left() <= click.x() && click.x() <= opened->right())
            << "from " << opened->left() << " to " << opened->right() << ", the click at " << click.x();
    }
}

// The menu as read: the program that shows it, and its rows, a checked one marked.
std::string described(const testing::VirtualScreen::Menu& menu)
{
    std::string text = "a menu of " + (menu.program.empty() ? "nobody" : menu.program) + ":";
    for (const auto& row : menu.rows)
        text += " \"" + row.name + "\"" + (row.checked ? " (checked)" : "");
    return text;
}

// A right click on the icon shows the app's quick menu in a menu of the panel's own, which reads the rows over the bus
// and draws them itself, the mode in force checked; a row chosen there takes effect in the app, and the menu shown next
// checks the new mode. Escape closes it, and then the icon opens the popover. Offered no menu by the item, Xfce's panel
// showed its own menu of the notification area, and LXQt's and MATE's asked the app for its own menu.
TYPED_TEST(PanelClickOnScreen, ARightClickOnTheIconShowsTheQuickMenuInThePanelsOwnMenu)
{
    const testing::VirtualScreen& screen = this->screen;
    const TypeParam panel(screen, this->installed.home.path(), light);
    const auto app = this->installed.startActive();
    ASSERT_EQ(this->installed.quorvello({"auto"}).status, 0);
    std::vector<QRect> icons;
    ASSERT_TRUE(eventually([&] { return (icons = panel.icons(screen.screenshot())).size() == 1; }));
    const QPoint icon = icons.front().center();
    const std::vector<std::string> rows{"Off", "When Busy (agents working)", "Always", "Quit Quorvello"};

    auto menu = screen.openMenu(icon, 3, rows, {"When Busy (agents working)"});
    testing::keepArtifact(screen.screenshot(), "e2e/desktop-panels/menu-" + AllPanelNames::GetName<TypeParam>(0));
    ASSERT_TRUE(menu.whole) << described(menu);
    EXPECT_NE(menu.program, "Quorvello") << "the panel's own menu, not the app's";
    EXPECT_FALSE(menu.row("Off")->checked);
    const QPoint off = menu.row("Off")->rect.center();
    screen.click(off.x(), off.y());
    EXPECT_TRUE(eventually([&] { return this->installed.setting("mode") == "off"; })) << "chosen in the panel's menu";

    menu = screen.openMenu(icon, 3, rows, {"Off"});
    ASSERT_TRUE(menu.whole) << described(menu);
    EXPECT_FALSE(menu.row("When Busy (agents working)")->checked);
    QRect area;
    for (const auto& row : menu.rows)
        area |= row.rect;
    screen.press("Escape");
    EXPECT_TRUE(eventually([&] { return testing::Contrast::dominant(screen.screenshot(), area) == Qt::black; }))
        << "the menu closes";
    screen.click(icon.x(), icon.y());
    EXPECT_TRUE(eventually([&] { return testing::popoverArea(screen.display()).has_value(); }))
        << "and the icon opens the popover";
}

// Whether every pixel of the picture is the panel's colour or lighter: a light glyph, no dark one on a light rim. A
// panel that scales the icon blends its edges with the panel, no darker than 1.1 to 1.
bool lightOn(const QImage& picture, const QColor& panel)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.lightness() < panel.lightness() && testing::Contrast::ratio(pixel, panel) > 1.1)
                return false;
        }
    return true;
}

// A dark panel whose desktop tells no preference for a dark look (no portal runs), as each desktop's dark theme shows
// its panel: the glyph is drawn light on it in each state, its strongest pixel 3 to 1 against the panel, no dark
// outline round a dark glyph; and holding, whose lid the template draws stronger, reads fuller than watching. They
// were a black glyph on a white rim: the base 1.0 to 1.5 to 1 against the panel, and holding's lid weaker than
// watching's.
TYPED_TEST(DarkPanelOnScreen, TheGlyphItselfReadsInEachStateAndHoldingFullerThanWatching)
{
    const testing::VirtualScreen& screen = this->screen;
    const TypeParam panel(screen, this->installed.home.path(), dark);
    const auto app = this->installed.startActive();
    QImage before;
    ASSERT_TRUE(eventually([&] { return panel.icons(before = screen.screenshot()).size() == 1; }));
    std::map<std::string, QImage> shown;
    QRect box;
    for (const auto& [state, mode] : {std::pair{"off", "off"}, std::pair{"watching", "auto"}, std::pair{"holding", "on"}}) {
        SCOPED_TRACE(state);
        ASSERT_EQ(this->installed.quorvello({mode}).status, 0);
        QColor strongest;
        // The state's own picture, once the one before no longer shows and the glyph reads.
        const auto reads = [&] {
            const QImage picture = screen.screenshot();
            const auto icons = panel.icons(picture);
            if (icons.size() != 1 || picture.copy(panel.area()) == before.copy(panel.area()))
                return false;
            box = icons.front();
            shown[state] = picture;
            strongest = testing::Contrast::strongestOn(picture.copy(box), dark);
            return testing::Contrast::ratio(strongest, dark) >= 3 && lightOn(picture.copy(box), dark);
        };
        EXPECT_TRUE(eventually(reads)) << "strongest " << strongest.name().toStdString();
        before = shown[state];
        testing::keepArtifact(shown[state].copy(box).scaled(box.size() * 8),
                              "e2e/desktop-panels/dark-" + AllPanelNames::GetName<TypeParam>(0) + "-" + state);
    }
    // The lids: what each shows where the other does not.
    const QImage watching = shown["watching"].copy(box);
    const QImage holding = shown["holding"].copy(box);
    const QColor watchingLid = testing::Contrast::addedInk(watching, holding);
    const QColor holdingLid = testing::Contrast::addedInk(holding, watching);
    EXPECT_GT(testing::Contrast::ratio(holdingLid, dark), testing::Contrast::ratio(watchingLid, dark))
        << "holding's lid " << holdingLid.name().toStdString() << ", watching's " << watchingLid.name().toStdString();
}

} // namespace
} // namespace quorvello
