#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

namespace quorvello {

// The root window's children in the order the display stacks them, bottom first, with whether each is mapped and
// whether it bypasses the window manager: read once, then kept from what the display tells of them (SubstructureNotify
// on the root), so that whether another client's window lies above one of the app's is known without asking the
// display. A move or a resize leaves the order as it is. Of a window that bypasses the window manager it is asked once,
// when it first lies above the app's, whether it is a window manager's frame: one that holds a client the window manager
// manages (a window with WM_STATE) within it, as some window managers make their frames.
class RootStack {
public:
    // Whether a window is the app's own.
    using Ours = std::function<bool(xcb_window_t)>;

    // Reads the children of the root as they are now, through the connection: one round trip.
    void read(xcb_connection_t* connection, xcb_window_t root);
    void clear() { children_.clear(); }
    // Asks, through the connection, of each mapped window that bypasses the window manager and lies above the lowest of
    // the app's whether it is a window manager's frame, where that is not known yet: a round trip for each level of
    // windows looked through, four at the most.
    void judgeFrames(xcb_connection_t* connection, const Ours& ours);

    // Whether the window is one of the root's children (not one a window manager framed).
    bool contains(xcb_window_t window) const;
    // Takes in a notice of the root's children; whether the order or what shows changed.
    bool take(const xcb_generic_event_t& event, xcb_window_t root);

    // The mapped windows that bypass the window manager above the lowest of the app's, not known yet to be frames or
    // not; and what was found of one.
    std::vector<xcb_window_t> unjudged(const Ours& ours) const;
    void judged(xcb_window_t window, bool frame);

    // Whether a mapped window of another client lies above the lowest of the app's mapped windows among the root's
    // children (those `ours` names): one that does not bypass the window manager, or a window manager's frame. Menus,
    // tooltips and notifications bypass it and may lie above.
    bool coveredAbove(const Ours& ours) const;

private:
    struct Child {
        xcb_window_t window = XCB_NONE;
        bool mapped = false;
        bool overrideRedirect = false;
        // Of one that bypasses the window manager, whether it is a frame of the window manager's; unknown until judged.
        std::optional<bool> frame = std::nullopt;
    };

    std::vector<Child>::iterator find(xcb_window_t window);
    // The first of the app's mapped windows from the bottom; the end where none is mapped.
    std::vector<Child>::const_iterator lowest(const Ours& ours) const;
    // Puts the window directly above `sibling` (at the bottom for none), adding it where it is new.
    void stackAbove(xcb_window_t window, xcb_window_t sibling, bool overrideRedirect);
    void remove(xcb_window_t window);

    std::vector<Child> children_;
    // The atom WM_STATE, interned when first a window is judged.
    xcb_atom_t clientState_ = XCB_ATOM_NONE;
};

} // namespace quorvello
