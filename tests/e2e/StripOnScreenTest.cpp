// The strip, measured on the virtual screen. Without a window manager it stays above another program's window raised
// over it, however often. Under one (openbox), beside panels that hold no tray, it shows whole at the top right of the
// space the panels leave, whether a panel started before the app or after it, and opens the popover below itself,
// which taskbars and pagers leave out; it comes back there each time a panel that held the icon ends; it is a dock,
// which taskbars and pagers leave out; and it keeps its lines from other windows while it shows, so that a maximised
// window ends below it.
#include "OnScreenApp.h"
#include "Openbox.h"
#include "TrayHost.h"
#include "XfcePanel.h"

#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/RectText.h"
#include "support/XcbAtom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
const QColor light(0xDC, 0xDA, 0xD5);

class StripOnScreen : public testing::OnScreenApp {};

// Another program's window over the strip, raised by that program five times: each time, the strip is raised over it
// again, every pixel of it its own. Only a raise that changed the window below the other one counted: raised again
// after the strip came over it, the window stayed over the strip.
TEST_F(StripOnScreen, AWindowRaisedOverTheStripAgainAndAgainLeavesItAboveEachTime)
{
    const auto app = installed.startActive();
    std::optional<testing::AppWindow> shown;
    ASSERT_TRUE(eventually([&] { return (shown = testing::strip(screen.display())).has_value(); }));
    testing::Cover cover(screen.display(), shown->rect.adjusted(-20, 0, 0, 10), true);
    for (int raised = 0; raised < 5; ++raised) {
        SCOPED_TRACE("raise " + std::to_string(raised));
        cover.raise();
        EXPECT_TRUE(eventually([&] { return testing::allItsOwn(screen.display(), *shown); })) << "the strip above";
    }
}

// Work areas a window manager may tell that hold no strip: empty, off the screen, wrapped round (negative numbers in its
// unsigned ones), in a corner. Each told after one below 30 lines of panels, the strip goes from below those lines to
// the top right of the screen, whole. It went off the screen whole, at x -30, or lost 14 of its 24 rows in the corner.
TEST_F(StripOnScreen, AWorkAreaThatCannotHoldTheStripLeavesItWholeAtTheTopRightOfTheScreen)
{
    const auto app = installed.startActive();
    const QRect whole(QPoint(0, 0), screen.screenshot().size());
    const auto wholeAt = [&](int top) {
        return eventually(
            [&] {
                const auto shown = testing::stripArea(screen.display());
                return shown && shown->top() == top && whole.contains(*shown);
            });
    };
    for (const QRect& told :
         {QRect(0, 0, 0, 0), QRect(3000, 3000, 200, 200), QRect(-500, -500, 300, 200), QRect(1270, 790, 10, 10)}) {
        SCOPED_TRACE(testing::rectText(told));
        testing::Openbox::tellWorkArea(screen.display(), QRect(0, 30, 1280, 770));
        ASSERT_TRUE(wholeAt(30)) << "below the lines told";
        testing::Openbox::tellWorkArea(screen.display(), told);
        EXPECT_TRUE(wholeAt(0)) << "whole at the top of the screen";
    }
}

class StripUnderOpenbox : public testing::OnScreenApp {
protected:
    void SetUp() override
    {
        OnScreenApp::SetUp();
        if (IsSkipped())
            return;
        screen.paintBackground(QColor(Qt::magenta));
        openbox.emplace(screen);
    }

    // The strip where it belongs beside the panel: at the top right of the space the panel leaves, no pixel of it
    // under another window, none of it over the panel.
    std::optional<testing::AppWindow> stripInPlace(const testing::LxPanel& panel) const
    {
        const auto shown = testing::strip(screen.display());
        if (!shown || shown->rect.top() != panel.area().bottom() + 1 || shown->rect.intersects(panel.area())
            || !testing::allItsOwn(screen.display(), *shown))
            return std::nullopt;
        return shown;
    }

    std::optional<testing::Openbox> openbox;
};

// The names of the atoms the window's property holds, as the window manager keeps it.
std::vector<std::string> atomsOf(const std::string& display, xcb_window_t window, std::string_view property)
{
    const XcbConnection connection = testing::connectTo(display);
    xcb_connection_t* c = connection.get();
    const auto held = xcbAnswer(xcb_get_property_reply, c,
                                xcb_get_property(c, 0, window, testing::atom(c, property), XCB_ATOM_ATOM, 0, 32));
    std::vector<std::string> names;
    if (!held)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(held.get()));
    for (int i = 0; i < xcb_get_property_value_length(held.get()) / 4; ++i) {
        const auto name = xcbAnswer(xcb_get_atom_name_reply, c, xcb_get_atom_name(c, atoms[i]));
        if (name)
            names.emplace_back(xcb_get_atom_name_name(name.get()),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

bool holds(const std::vector<std::string>& names, std::string_view name)
{
    return std::ranges::find(names, name) != names.end();
}

// lxpanel with a clock started after the app, and before it: the strip shows whole below the panel at the right end,
// and stays so; a click on it opens the popover whole on the screen below it. A panel started after the app lay over
// the strip (710 to 720 of its 720 pixels the panel's, a click there the panel's); one started before got the strip
// 5 lines down, across its lower edge and the end of its clock, with the popover over the strip's lower part. The
// strip is a dock: taskbars listed it as a window.
TEST_F(StripUnderOpenbox, BesideAPanelStartedBeforeOrAfterTheAppTheStripShowsWholeBelowItAndThePopoverBelowThat)
{
    for (const bool panelFirst : {false, true}) {
        SCOPED_TRACE(panelFirst ? "the panel first" : "the app first");
        std::optional<testing::LxPanel> panel;
        if (panelFirst)
            panel.emplace(screen, light);
        const auto app = installed.startActive();
        ASSERT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip shows";
        if (!panelFirst)
            panel.emplace(screen, light);
        std::optional<testing::AppWindow> shown;
        EXPECT_TRUE(eventually([&] { return (shown = stripInPlace(*panel)).has_value(); }))
            << "where it belongs";
        std::this_thread::sleep_for(3s);
        ASSERT_TRUE((shown = stripInPlace(*panel))) << "and stays there";
        EXPECT_EQ(shown->rect.right(), screen.screenshot().width() - 1);
        testing::keepArtifact(screen.screenshot(), std::string("e2e/openbox/strip-") + (panelFirst ? "after" : "before")
                                                       + "-the-panel");
        const auto types = atomsOf(screen.display(), shown->window, "_NET_WM_WINDOW_TYPE");
        EXPECT_TRUE(!types.empty() && types.front() == "_NET_WM_WINDOW_TYPE_DOCK");

        const QPoint middle = shown->rect.center();
        screen.click(middle.x(), middle.y());
        std::optional<testing::AppWindow> popover;
        const QRect whole(QPoint(0, 0), screen.screenshot().size());
        EXPECT_TRUE(eventually(
            [&] {
                popover = testing::popover(screen.display());
                return popover && popover->rect.top() > shown->rect.bottom() && whole.contains(popover->rect);
            }))
            << "the popover below the strip " << testing::rectText(shown->rect) << ": "
            << (popover ? testing::rectText(popover->rect) : "none");
        // No task: out of taskbars and pagers, as the window manager keeps its states, with Qt's own.
        if (popover) {
            const auto states = atomsOf(screen.display(), popover->window, "_NET_WM_STATE");
            EXPECT_TRUE(holds(states, "_NET_WM_STATE_SKIP_TASKBAR"));
            EXPECT_TRUE(holds(states, "_NET_WM_STATE_SKIP_PAGER"));
            EXPECT_TRUE(holds(states, "_NET_WM_STATE_ABOVE"));
        }
        screen.press("Escape");
    }
}

// With lxpanel at the top, a panel that holds the icon (Xfce's, at the bottom) started and ended ten times: each
// time it ends, the strip shows again where it belongs. It came back 5 lines below the top edge, the desktop
// above it, most times.
TEST_F(StripUnderOpenbox, EachTimeATrayPanelEndsTheStripShowsAgainWhereItBelongs)
{
    const testing::LxPanel panel(screen, light);
    const auto app = installed.startActive();
    std::optional<testing::AppWindow> shown;
    ASSERT_TRUE(eventually([&] { return (shown = stripInPlace(panel)).has_value(); }));
    const QRect place = shown->rect;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            const testing::XfcePanel tray(screen, installed.home.path(), light, 1, testing::XfcePanel::Edge::bottom);
            EXPECT_TRUE(eventually([&] { return !testing::stripShown(screen.display()); }))
                << "the icon in the tray, the strip gone";
        }
        EXPECT_TRUE(eventually([&] {
            shown = stripInPlace(panel);
            return shown && shown->rect == place;
        })) << "the strip where it was";
    }
}

// A window of another program maximised beside lxpanel: it ends below the strip, whose lines are kept from it, title bar
// and all; while a panel that holds the icon (Xfce's, at the bottom) shows it, the strip hides and gives its lines
// back, and the window grows up to lxpanel; once that panel ends, the window ends below the strip again, and the strip
// stays where it belongs. The strip lay over the maximised window's title bar and its close button.
TEST_F(StripUnderOpenbox, AMaximisedWindowEndsBelowTheStripWhileItShows)
{
    const testing::LxPanel panel(screen, light);
    const auto app = installed.startActive();
    std::optional<testing::AppWindow> shown;
    ASSERT_TRUE(eventually([&] { return (shown = stripInPlace(panel)).has_value(); }));
    const QRect place = shown->rect;

    testing::Cover window(screen.display(), QRect(100, 100, 400, 300), true);
    window.maximise();
    const auto belowTheStrip = [&] { return window.onScreen().top() == place.bottom() + 1; };
    EXPECT_TRUE(eventually(belowTheStrip)) << "the maximised window below the strip";
    testing::keepArtifact(screen.screenshot(), "e2e/openbox/strip-over-a-maximised-window");
    {
        const testing::XfcePanel tray(screen, installed.home.path(), light, 1, testing::XfcePanel::Edge::bottom);
        EXPECT_TRUE(eventually([&] { return !testing::stripShown(screen.display()); })) << "the strip hidden";
        EXPECT_TRUE(eventually([&] { return window.onScreen().top() == panel.area().bottom() + 1; }))
            << "the window up to lxpanel";
    }
    EXPECT_TRUE(eventually(belowTheStrip)) << "below the strip again";
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(testing::stripArea(screen.display()), place) << "and the strip where it was";
    EXPECT_TRUE(belowTheStrip());
}

} // namespace
} // namespace quorvello
