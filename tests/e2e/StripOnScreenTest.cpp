// The strip, measured on the virtual screen. Without a window manager it stays above another program's window raised
// over it, however often. Under one (openbox), beside panels that hold no tray, it shows whole at the top right of the
// space the panels leave, whether a panel started before the app or after it, and opens the popover below itself; it
// comes back there each time a panel that held the icon ends; and it is a dock, which taskbars and pagers leave out.
#include "OnScreenApp.h"
#include "Openbox.h"
#include "TrayHost.h"
#include "XfcePanel.h"

#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/XcbAtom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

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
        EXPECT_TRUE(eventually([&] { return testing::allItsOwn(screen.display(), *shown); }, 2s)) << "the strip above";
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
            },
            10s);
    };
    for (const QRect& told :
         {QRect(0, 0, 0, 0), QRect(3000, 3000, 200, 200), QRect(-500, -500, 300, 200), QRect(1270, 790, 10, 10)}) {
        SCOPED_TRACE(std::to_string(told.x()) + "," + std::to_string(told.y()) + " " + std::to_string(told.width())
                     + "x" + std::to_string(told.height()));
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

// The window's first type, as the window manager reads it.
xcb_atom_t firstType(const std::string& display, xcb_window_t window)
{
    const XcbConnection connection = testing::connectTo(display);
    const auto types = xcbAnswer(xcb_get_property_reply, connection.get(),
                                 xcb_get_property(connection.get(), 0, window,
                                                  testing::atom(connection.get(), "_NET_WM_WINDOW_TYPE"),
                                                  XCB_ATOM_ATOM, 0, 16));
    if (!types || xcb_get_property_value_length(types.get()) < 4)
        return XCB_ATOM_NONE;
    return *static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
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
        EXPECT_TRUE(eventually([&] { return (shown = stripInPlace(*panel)).has_value(); }, 10s))
            << "where it belongs";
        std::this_thread::sleep_for(3s);
        ASSERT_TRUE((shown = stripInPlace(*panel))) << "and stays there";
        EXPECT_EQ(shown->rect.right(), screen.screenshot().width() - 1);
        testing::keepArtifact(screen.screenshot(), std::string("e2e/openbox/strip-") + (panelFirst ? "after" : "before")
                                                       + "-the-panel");
        const XcbConnection connection = testing::connectTo(screen.display());
        EXPECT_EQ(firstType(screen.display(), shown->window),
                  testing::atom(connection.get(), "_NET_WM_WINDOW_TYPE_DOCK"));

        const QPoint middle = shown->rect.center();
        screen.click(middle.x(), middle.y());
        std::optional<QRect> popover;
        const QRect whole(QPoint(0, 0), screen.screenshot().size());
        EXPECT_TRUE(eventually(
            [&] {
                popover = testing::popoverArea(screen.display());
                return popover && popover->top() > shown->rect.bottom() && whole.contains(*popover);
            },
            10s))
            << "the popover below the strip";
        screen.press("Escape");
    }
}

// With lxpanel at the top, a panel that holds the icon (Xfce's, at the bottom) started and ended ten times: each
// time it ends, the strip shows again where it belongs within 3 s. It came back 5 lines below the top edge, the desktop
// above it, most times.
TEST_F(StripUnderOpenbox, EachTimeATrayPanelEndsTheStripShowsAgainWhereItBelongs)
{
    const testing::LxPanel panel(screen, light);
    const auto app = installed.startActive();
    std::optional<testing::AppWindow> shown;
    ASSERT_TRUE(eventually([&] { return (shown = stripInPlace(panel)).has_value(); }, 10s));
    const QRect place = shown->rect;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            const testing::XfcePanel tray(screen, installed.home.path(), light, 1, testing::XfcePanel::Edge::bottom);
            EXPECT_TRUE(eventually([&] { return !testing::stripShown(screen.display()); }, 10s))
                << "the icon in the tray, the strip gone";
        }
        const auto ended = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually(
            [&] {
                shown = stripInPlace(panel);
                return std::chrono::steady_clock::now() - ended < 3s && shown && shown->rect == place;
            },
            3s))
            << "the strip where it was";
    }
}

} // namespace
} // namespace quorvello
