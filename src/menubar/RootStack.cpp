/*
 * Keeps a local copy of the root window's stacking order and answers from it whether a foreign
 * window covers the app's. Reading fills the list; later X events for the root are applied to it,
 * and a true result tells the caller that the cover may have changed. Whether an override-redirect
 * window is a frame stays unset until a search below it settles that. The search has to run before
 * the cover is asked for, since an unset verdict counts as not covering.
 */
#include "menubar/RootStack.h"

#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"

#include <algorithm>

namespace quorvello {

namespace {

// How deep within a frame the client it holds may lie: under some window managers in a container inside the frame.
constexpr int deepest = 3;

} // namespace

void RootStack::read(xcb_connection_t* connection, xcb_window_t root)
{
    // Cleared first, so a failed query leaves an empty list, for which coveredAbove gives false. X
    // lists the children bottom first and the answers are collected in that same order, so
    // appending keeps the stacking.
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
            children_.push_back({.window = windows[i],
                                 .mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED,
                                 .overrideRedirect = attributes->override_redirect != 0});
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

// The old entry goes before the new place is sought, since erasing shifts what lies above it. With
// A, B, C from the bottom and A moved above B, erasing leaves B, C, and the insert after B gives
// B, A, C. A window not listed yet goes in as unmapped.
void RootStack::stackAbove(xcb_window_t window, xcb_window_t sibling, bool overrideRedirect)
{
    Child moved{.window = window, .overrideRedirect = overrideRedirect};
    if (const auto known = find(window); known != children_.end()) {
        moved.mapped = known->mapped;
        // A verdict belongs to one override-redirect state; when that differs, it is left unset
        // and sought anew.
        if (known->overrideRedirect == overrideRedirect)
            moved.frame = known->frame;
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
    // The top bit marks events a client sent with SendEvent; masked off, such an event is handled
    // like the display's own.
    switch (event.response_type & 0x7F) {
    case XCB_CREATE_NOTIFY: {
        // Made on top of its siblings.
        const auto& made = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        // A window already listed keeps its entry, so no duplicate arises. A new one starts
        // unmapped, so nothing that shows has changed and the result is false.
        if (made.parent != root || find(made.window) != children_.end())
            return false;
        children_.push_back({.window = made.window, .overrideRedirect = made.override_redirect != 0});
        return false;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& gone = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        // The event field names the window the notice was reported to; one selected on the window
        // itself rather than on the root is passed over, here and in the cases below.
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
        // The byte read as override_redirect has another meaning in an unmap event, so it is
        // looked at only after a map. A changed flag voids the verdict.
        if (known->mapped && known->overrideRedirect != (shown.override_redirect != 0)) {
            known->overrideRedirect = shown.override_redirect != 0;
            known->frame.reset();
        }
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configured.event != root)
            return false;
        const auto known = find(configured.window);
        // In place means that the sibling named is the entry directly below, or that none is named
        // and the window is the lowest. The test against begin comes before known - 1, as the
        // first entry has none below it.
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
        // Copied out, as erasing invalidates the iterator; the copy carries the mapped state and
        // the verdict along.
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
        // X unmaps a mapped window before reparenting it and maps it again afterwards, so one back
        // under the root may start unmapped here. In the loop below an unset verdict does not
        // equal false, so just those judged false are reset.
        remove(moved.window);
        if (moved.parent == root)
            children_.push_back({.window = moved.window, .overrideRedirect = moved.override_redirect != 0});
        else
            // A client gone into a frame: one judged to be none may hold it now.
            for (Child& child : children_)
                if (child.frame == false)
                    child.frame.reset();
        return true;
    }
    default:
        return false;
    }
}

std::vector<RootStack::Child>::const_iterator RootStack::lowest(const Ours& ours) const
{
    return std::ranges::find_if(children_, [&ours](const Child& child) { return child.mapped && ours(child.window); });
}

std::vector<xcb_window_t> RootStack::unjudged(const Ours& ours) const
{
    std::vector<xcb_window_t> windows;
    const auto first = lowest(ours);
    if (first == children_.end())
        return windows;
    for (auto child = first + 1; child != children_.end(); ++child)
        if (child->mapped && child->overrideRedirect && !child->frame && !ours(child->window))
            windows.push_back(child->window);
    return windows;
}

void RootStack::judged(xcb_window_t window, bool frame)
{
    // A window that has left the list since it was asked about is passed over.
    if (const auto known = find(window); known != children_.end())
        known->frame = frame;
}

void RootStack::judgeFrames(xcb_connection_t* connection, const Ours& ours)
{
    const std::vector<xcb_window_t> asked = unjudged(ours);
    if (asked.empty())
        return;
    if (clientState_ == XCB_ATOM_NONE)
        clientState_ = X11Display::atoms(connection, {"WM_STATE"}).front();
    // The windows looked through, a level at a time, each with the root's child it lies in; every question of a level
    // is asked before any answer is waited for.
    struct Inside {
        xcb_window_t window;
        xcb_window_t top;
    };
    std::vector<Inside> level;
    for (const xcb_window_t window : asked)
        level.push_back({window, window});
    std::vector<xcb_window_t> frames;
    const auto found = [&frames](xcb_window_t top) { return std::ranges::find(frames, top) != frames.end(); };
    // Depth 0 asks just for children, depth 3 just for WM_STATE. For a frame F holding container C
    // holding client W, depth 0 yields C, depth 1 finds no state on C and yields W, and depth 2
    // finds the state on W, which marks F.
    for (int depth = 0; depth <= deepest && !level.empty(); ++depth) {
        // The root's children themselves are no clients of the window manager's.
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const Inside& inside : level) {
            // A length of zero fetches no data: the type in the answer is None where the property
            // is absent, which is enough to tell.
            if (depth > 0)
                states.push_back(xcb_get_property(connection, 0, inside.window, clientState_, XCB_GET_PROPERTY_TYPE_ANY,
                                                  0, 0));
            if (depth < deepest)
                trees.push_back(xcb_query_tree(connection, inside.window));
        }
        for (std::size_t i = 0; i < states.size(); ++i) {
            const auto state = xcbAnswer(xcb_get_property_reply, connection, states[i]);
            if (state && state->type != XCB_ATOM_NONE && !found(level[i].top))
                frames.push_back(level[i].top);
        }
        std::vector<Inside> next;
        for (std::size_t i = 0; i < trees.size(); ++i) {
            // Collected even where the verdict is already in, as XCB keeps an unclaimed reply
            // queued. A frame already found adds no more windows to the next level.
            const auto tree = xcbAnswer(xcb_query_tree_reply, connection, trees[i]);
            if (!tree || found(level[i].top))
                continue;
            const xcb_window_t* windows = xcb_query_tree_children(tree.get());
            for (int child = 0; child < xcb_query_tree_children_length(tree.get()); ++child)
                next.push_back({windows[child], level[i].top});
        }
        level = std::move(next);
    }
    // Windows with no state found below them, and those that gave no answer, are judged false, so
    // they are not asked again until an event resets the verdict.
    for (const xcb_window_t window : asked)
        judged(window, found(window));
}

bool RootStack::coveredAbove(const Ours& ours) const
{
    const auto first = lowest(ours);
    if (first == children_.end())
        return false;
    // A mapped foreign window that is not override-redirect covers at once; an override-redirect
    // one covers when its verdict is true, not while it is false or unset.
    return std::any_of(first + 1, children_.end(), [&ours](const Child& child) {
        return child.mapped && (!child.overrideRedirect || child.frame == true) && !ours(child.window);
    });
}

} // namespace quorvello
