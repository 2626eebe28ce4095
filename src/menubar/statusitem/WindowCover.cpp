/*
 * Works out from the window tree whether a window can be seen whole. uncovered() finds the
 * window's place on the screen, climbs with topLevelOf() to the root's child that holds it, and
 * compares that place with the windows stacked above. A failed request about the window or the
 * tree counts as not shown, so a place is returned only when these were answered.
 */
#include "menubar/statusitem/WindowCover.h"

#include "menubar/XcbReply.h"

#include <algorithm>
#include <vector>

namespace quorvello::WindowCover {

namespace {

QRect rect(const xcb_get_geometry_reply_t& geometry)
{
    // Its border, drawn round it, covers as much as the window.
    const int border = geometry.border_width;
    // X gives the outer corner of the border but the size without it: at x 10, width 100 and
    // border 2 cover 104 pixels.
    return {geometry.x, geometry.y, geometry.width + 2 * border, geometry.height + 2 * border};
}

} // namespace

xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window)
{
    // One request and answer for each level climbed. The root itself has no parent, so the next
    // query fails and gives none.
    for (;;) {
        const auto up = xcbAnswer(xcb_query_tree_reply, connection, xcb_query_tree(connection, window));
        if (!up)
            return XCB_NONE;
        if (up->parent == up->root)
            return window;
        window = up->parent;
    }
}

std::optional<QRect> uncovered(xcb_connection_t* connection, xcb_window_t window)
{
    const auto attributesCookie = xcb_get_window_attributes(connection, window);
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const auto attributes = xcbAnswer(xcb_get_window_attributes_reply, connection, attributesCookie);
    const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection, geometryCookie);
    // Viewable means that its ancestors are mapped too, not just the window.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry)
        return std::nullopt;
    // The geometry's own position is relative to the parent, so the screen position has to be
    // asked for.
    const auto origin = xcbAnswer(xcb_translate_coordinates_reply, connection,
                                  xcb_translate_coordinates(connection, window, geometry->root, 0, 0));
    if (!origin)
        return std::nullopt;
    const QRect place(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    const xcb_window_t topLevel = topLevelOf(connection, window);
    const auto roots = xcbAnswer(xcb_query_tree_reply, connection, xcb_query_tree(connection, geometry->root));
    if (!roots)
        return std::nullopt;
    // The root's children from the bottom of the stack to the top: those above its top-level window, each asked for
    // before any answer is waited for.
    const xcb_window_t* children = xcb_query_tree_children(roots.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(roots.get());
    // A top-level window that was not found, or has gone since, is not among the children and ends
    // here.
    const xcb_window_t* own = std::find(children, end, topLevel);
    if (own == end)
        return std::nullopt;
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> above;
    for (const xcb_window_t* child = own + 1; child != end; ++child)
        above.emplace_back(xcb_get_window_attributes(connection, *child), xcb_get_geometry(connection, *child));
    bool covered = false;
    for (const auto& [askedAttributes, askedGeometry] : above) {
        // One that went meanwhile covers nothing.
        const auto other = xcbAnswer(xcb_get_window_attributes_reply, connection, askedAttributes);
        const auto otherGeometry = xcbAnswer(xcb_get_geometry_reply, connection, askedGeometry);
        // The answers are read even once a cover is found, so none is left on the connection.
        // Input-only windows have no pixels to hide anything with. Sharing one pixel is enough:
        // beside a place spanning 100 to 121, a window from 122 does not cover it.
        covered = covered
            || (other && other->map_state == XCB_MAP_STATE_VIEWABLE && other->_class != XCB_WINDOW_CLASS_INPUT_ONLY
                && otherGeometry && rect(*otherGeometry).intersects(place));
    }
    if (covered)
        return std::nullopt;
    return place;
}

} // namespace quorvello::WindowCover
