#include "menubar/RootStack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quorvello {
namespace {

constexpr xcb_window_t root = 1;
// The app's window, and two of other clients.
constexpr xcb_window_t strip = 10;
constexpr xcb_window_t panel = 20;
constexpr xcb_window_t menu = 30;
// A window manager's frame that bypasses it, and the client it frames.
constexpr xcb_window_t frame = 40;
constexpr xcb_window_t client = 41;

bool ours(xcb_window_t window)
{
    return window == strip;
}

// The event as the display hands it over: its own kind laid over the generic one.
template <typename Event>
xcb_generic_event_t generic(const Event& event)
{
    static_assert(sizeof(Event) <= sizeof(xcb_generic_event_t));
    xcb_generic_event_t laid{};
    std::memcpy(&laid, &event, sizeof(Event));
    return laid;
}

xcb_generic_event_t created(xcb_window_t window, bool overrideRedirect = false)
{
    xcb_create_notify_event_t event{};
    event.response_type = XCB_CREATE_NOTIFY;
    event.parent = root;
    event.window = window;
    event.override_redirect = overrideRedirect;
    return generic(event);
}

xcb_generic_event_t mapped(xcb_window_t window, bool overrideRedirect = false, bool shown = true)
{
    xcb_map_notify_event_t event{};
    event.response_type = shown ? XCB_MAP_NOTIFY : XCB_UNMAP_NOTIFY;
    event.event = root;
    event.window = window;
    event.override_redirect = overrideRedirect;
    return generic(event);
}

// The window directly above the sibling, moved to (x, 0).
xcb_generic_event_t configured(xcb_window_t window, xcb_window_t sibling, int x = 0, bool overrideRedirect = false)
{
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = root;
    event.window = window;
    event.above_sibling = sibling;
    event.x = static_cast<std::int16_t>(x);
    event.override_redirect = overrideRedirect;
    return generic(event);
}

xcb_generic_event_t destroyed(xcb_window_t window)
{
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = root;
    event.window = window;
    return generic(event);
}

xcb_generic_event_t reparented(xcb_window_t window, xcb_window_t parent)
{
    xcb_reparent_notify_event_t event{};
    event.response_type = XCB_REPARENT_NOTIFY;
    event.event = root;
    event.window = window;
    event.parent = parent;
    return generic(event);
}

// The app's strip made and shown, then the panel made and shown above it, as the stack starts in each row.
RootStack stripUnderAPanel()
{
    RootStack stack;
    for (const auto& event : {created(strip), mapped(strip), created(panel), mapped(panel)})
        stack.take(event, root);
    return stack;
}

// What the notices of the root's children tell of the app's window: whether another client's window came over it, and
// whether anything changed that the question needs asking again for (a move alone does not). A window that bypasses the
// window manager above it counts only where it is found to be a window manager's frame (`frames`), as the follower
// judges those not judged yet.
TEST(RootStack, TellsWhetherAnotherClientsWindowLiesAboveTheAppsWithoutAskingForAMove)
{
    struct Row {
        std::string what;
        std::vector<xcb_generic_event_t> events;
        bool changed;
        bool covered;
        std::vector<xcb_window_t> frames = {};
    };
    const std::vector<Row> rows{
        {"a panel made and shown after the strip lies above it", {}, false, true},
        {"the strip raised over it", {configured(strip, panel)}, true, false},
        {"the panel raised again, above the strip that was raised over it",
         {configured(strip, panel), configured(panel, strip)},
         true,
         true},
        {"the panel dragged below the raised strip, its sibling the same each time",
         {configured(strip, panel), configured(panel, XCB_NONE, 5), configured(panel, XCB_NONE, 9)},
         true,
         false},
        {"the panel unmapped", {mapped(panel, false, false)}, true, false},
        {"the panel gone", {destroyed(panel)}, true, false},
        {"a menu that bypasses the window manager over the raised strip",
         {configured(strip, panel), created(menu, true), mapped(menu, true)},
         true,
         false},
        {"the strip framed by a window manager: none of the root's children",
         {reparented(strip, 99)},
         true,
         false},
        {"a window manager's frame that bypasses it, made over the raised strip",
         {configured(strip, panel), created(frame, true), mapped(frame, true)},
         true,
         true,
         {frame}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RootStack stack = stripUnderAPanel();
        bool changed = false;
        for (const auto& event : row.events)
            changed = stack.take(event, root) || changed;
        for (const xcb_window_t window : stack.unjudged(ours))
            stack.judged(window, std::ranges::find(row.frames, window) != row.frames.end());
        EXPECT_EQ(changed, row.changed);
        EXPECT_EQ(stack.coveredAbove(ours), row.covered);
    }
}

// A move of a window in its place changes nothing; one that leaves its sibling as it was either.
TEST(RootStack, AMoveInPlaceIsNoChange)
{
    RootStack stack = stripUnderAPanel();
    EXPECT_FALSE(stack.take(configured(panel, strip, 4), root));
    EXPECT_FALSE(stack.take(configured(panel, strip, 8), root));
    EXPECT_TRUE(stack.take(configured(strip, panel), root));
    EXPECT_FALSE(stack.take(configured(strip, panel, 3), root));
}

// Of a window that bypasses the window manager, whether it is a frame is asked once, when it lies above the app's; a
// client that goes into a frame has it asked again of those found to be none, since one of them may hold it now.
TEST(RootStack, AsksWhetherAWindowThatBypassesTheWindowManagerIsAFrameOnceAndAgainWhenAClientIsFramed)
{
    RootStack stack;
    for (const auto& event : {created(frame, true), mapped(frame, true), created(client), created(strip), mapped(strip)})
        stack.take(event, root);
    EXPECT_TRUE(stack.unjudged(ours).empty()) << "below the strip, not asked";

    stack.take(configured(frame, strip, 0, true), root);
    ASSERT_EQ(stack.unjudged(ours), std::vector<xcb_window_t>{frame});
    stack.judged(frame, false);
    EXPECT_TRUE(stack.unjudged(ours).empty());
    EXPECT_FALSE(stack.coveredAbove(ours));

    stack.take(reparented(client, frame + 1), root);
    ASSERT_EQ(stack.unjudged(ours), std::vector<xcb_window_t>{frame});
    stack.judged(frame, true);
    EXPECT_TRUE(stack.coveredAbove(ours));
    EXPECT_FALSE(stack.take(configured(frame, strip, 7, true), root)) << "a frame moved";
    EXPECT_TRUE(stack.unjudged(ours).empty()) << "is asked nothing again";
}

} // namespace
} // namespace quorvello
