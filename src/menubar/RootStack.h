#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <vector>

namespace quorvello {

// The root window's children in the order the display stacks them, bottom first, with whether each is mapped and
// whether it bypasses the window manager: read once, then kept from what the display tells of them (SubstructureNotify
// on the root), so that whether another client's window lies above one of the app's is known without asking the
// display. A move or a resize leaves the order as it is.
class RootStack {
public:
    // Whether a window is the app's own.
    using Ours = std::function<bool(xcb_window_t)>;

    // Reads the children of the root as they are now, through the connection: one round trip.
    void read(xcb_connection_t* connection, xcb_window_t root);
    void clear() { children_.clear(); }

    // Whether the window is one of the root's children (not one a window manager framed).
    bool contains(xcb_window_t window) const;
    // Takes in a notice of the root's children; whether the order or what shows changed.
    bool take(const xcb_generic_event_t& event, xcb_window_t root);

    // Whether a mapped window of another client that does not bypass the window manager lies above the lowest of the
    // app's mapped windows among the root's children (those `ours` names).
    bool coveredAbove(const Ours& ours) const;

private:
    struct Child {
        xcb_window_t window = XCB_NONE;
        bool mapped = false;
        bool overrideRedirect = false;
    };

    std::vector<Child>::iterator find(xcb_window_t window);
    // Puts the window directly above `sibling` (at the bottom for none), adding it where it is new.
    void stackAbove(xcb_window_t window, xcb_window_t sibling, bool overrideRedirect);
    void remove(xcb_window_t window);

    std::vector<Child> children_;
};

} // namespace quorvello
