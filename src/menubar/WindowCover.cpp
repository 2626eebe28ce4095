/*
 * Tells where a window lies on the root, or nothing if it is hidden, cannot be read or has a
 * visible window over any part of it. It finds the window's place, climbs to its top-level
 * ancestor, then compares the place with each sibling stacked above that ancestor. The answers
 * come from separate requests, so windows may move or close in between; a failed reply about the
 * window itself ends the search, and one about a sibling counts as not covering.
 */
#include "menubar/WindowCover.h"

#include "menubar/XcbReply.h"

#include <algorithm>
#include <vector>

namespace quorvello::WindowCover {

namespace {

QRect rect(const xcb_get_geometry_reply_t& geometry)
{
    // Its border, drawn round it, covers as much as the window.
    const int border = geometry.border_width;
    // A 100 by 50 window with a border of 2 covers 104 by 54; its position is already the border's
    // outer corner.
    return {geometry.x, geometry.y, geometry.width + 2 * border, geometry.height + 2 * border};
}

} // namespace

std::optional<QRect> uncovered(xcb_connection_t* connection, xcb_window_t window)
{
    // Both requests go out before either reply is awaited, which saves a round trip.
    const auto attributesCookie = xcb_get_window_attributes(connection, window);
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry)
        return std::nullopt;
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame, so the corner is translated to the root.
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    const QRect place(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    // Up to the root's child that holds it.
    xcb_window_t topLevel = window;
    // For a window inside a frame inside the root, the first pass moves up to the frame and the
    // second stops there, as its parent is the root.
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> up(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, topLevel), nullptr));
        if (!up)
            return std::nullopt;
        if (up->parent == up->root)
            break;
        topLevel = up->parent;
    }
    const XcbReply<xcb_query_tree_reply_t> roots(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, geometry->root), nullptr));
    if (!roots)
        return std::nullopt;
    // The root's children from the bottom of the stack to the top: those above its top-level window, each asked for
    // before any answer is waited for.
    const xcb_window_t* children = xcb_query_tree_children(roots.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(roots.get());
    const xcb_window_t* own = std::find(children, end, topLevel);
    // The stack may have changed since the climb, so the ancestor can be absent from it.
    if (own == end)
        return std::nullopt;
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> above;
    for (const xcb_window_t* child = own + 1; child != end; ++child)
        above.emplace_back(xcb_get_window_attributes(connection, *child), xcb_get_geometry(connection, *child));
    bool covered = false;
    // The loop runs on after a cover is found, so that the reply to every request sent is taken
    // and freed.
    for (const auto& [attributesCookie, geometryCookie] : above) {
        const XcbReply<xcb_get_window_attributes_reply_t> other(
            xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
        const XcbReply<xcb_get_geometry_reply_t> otherGeometry(
            xcb_get_geometry_reply(connection, geometryCookie, nullptr));
        // Input-only windows draw nothing and so cover nothing. Siblings are children of the root,
        // so their positions compare directly with the translated place.
        covered = covered
            || (other && other->map_state == XCB_MAP_STATE_VIEWABLE && other->_class != XCB_WINDOW_CLASS_INPUT_ONLY
                && otherGeometry && rect(*otherGeometry).intersects(place));
    }
    if (covered)
        return std::nullopt;
    return place;
}

} // namespace quorvello::WindowCover
