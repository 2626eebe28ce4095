#include "menubar/RootStack.h"

#include "menubar/XcbReply.h"

#include <algorithm>

namespace quorvello {

void RootStack::read(xcb_connection_t* connection, xcb_window_t root)
{
    children_.clear();
    const auto tree = xcbAnswer(xcb_query_tree_reply, connection, xcb_query_tree(connection, root));
    if (!tree)
        return;
    const xcb_window_t* windows = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Every question asked before any answer is waited for.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_get_window_attributes(connection, windows[i]));
    for (int i = 0; i < count; ++i) {
        // A window gone meanwhile is told of among the notices that follow.
        const auto attributes = xcbAnswer(xcb_get_window_attributes_reply, connection, asked[static_cast<std::size_t>(i)]);
        if (attributes)
            children_.push_back({windows[i], attributes->map_state != XCB_MAP_STATE_UNMAPPED,
                                 attributes->override_redirect != 0});
    }
}

std::vector<RootStack::Child>::iterator RootStack::find(xcb_window_t window)
{
    return std::ranges::find(children_, window, &Child::window);
}

void RootStack::remove(xcb_window_t window)
{
    std::erase_if(children_, [window](const Child& child) { return child.window == window; });
}

void RootStack::stackAbove(xcb_window_t window, xcb_window_t sibling, bool overrideRedirect)
{
    Child moved{window, false, overrideRedirect};
    if (const auto known = find(window); known != children_.end()) {
        moved.mapped = known->mapped;
        children_.erase(known);
    }
    // At the bottom for no sibling; above the top for one not known here.
    auto at = children_.begin();
    if (sibling != XCB_NONE) {
        at = find(sibling);
        if (at != children_.end())
            ++at;
    }
    children_.insert(at, moved);
}

bool RootStack::contains(xcb_window_t window) const
{
    return std::ranges::find(children_, window, &Child::window) != children_.end();
}

bool RootStack::take(const xcb_generic_event_t& event, xcb_window_t root)
{
    switch (event.response_type & 0x7F) {
    case XCB_CREATE_NOTIFY: {
        // Made on top of its siblings.
        const auto& made = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        if (made.parent != root || find(made.window) != children_.end())
            return false;
        children_.push_back({made.window, false, made.override_redirect != 0});
        return false;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& gone = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (gone.event != root)
            return false;
        remove(gone.window);
        return true;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // The two events agree in the places of the window and of the root.
        const auto& shown = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (shown.event != root)
            return false;
        const auto known = find(shown.window);
        if (known == children_.end())
            return false;
        known->mapped = (event.response_type & 0x7F) == XCB_MAP_NOTIFY;
        if (known->mapped)
            known->overrideRedirect = shown.override_redirect != 0;
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configured.event != root)
            return false;
        const auto known = find(configured.window);
        const bool inPlace = known != children_.end()
            && (configured.above_sibling == XCB_NONE ? known == children_.begin()
                                                     : known != children_.begin()
                                                         && (known - 1)->window == configured.above_sibling);
        if (inPlace)
            return false;
        stackAbove(configured.window, configured.above_sibling, configured.override_redirect != 0);
        return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto& circulated = reinterpret_cast<const xcb_circulate_notify_event_t&>(event);
        if (circulated.event != root)
            return false;
        const auto known = find(circulated.window);
        if (known == children_.end())
            return false;
        const Child moved = *known;
        children_.erase(known);
        if (circulated.place == XCB_PLACE_ON_TOP)
            children_.push_back(moved);
        else
            children_.insert(children_.begin(), moved);
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        // Into a window manager's frame, or back to the root, on top of its children.
        const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (moved.event != root)
            return false;
        remove(moved.window);
        if (moved.parent == root)
            children_.push_back({moved.window, false, moved.override_redirect != 0});
        return true;
    }
    default:
        return false;
    }
}

bool RootStack::coveredAbove(const Ours& ours) const
{
    const auto lowest = std::ranges::find_if(children_, [&ours](const Child& child) {
        return child.mapped && ours(child.window);
    });
    if (lowest == children_.end())
        return false;
    return std::any_of(lowest + 1, children_.end(), [&ours](const Child& child) {
        return child.mapped && !child.overrideRedirect && !ours(child.window);
    });
}

} // namespace quorvello
