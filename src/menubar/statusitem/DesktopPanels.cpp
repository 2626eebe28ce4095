/*
 * Finds the desktop's panels by asking the X server about each candidate window and working out
 * from the replies which ones are panels, where they lie and which holds the tray. Requests go out
 * in batches before their replies are awaited, so the wait is about one round trip a batch and not
 * one a window. The windows may change or vanish between the steps, so a reply that does not come
 * counts as an absent property or a window that does not show.
 */
#include "menubar/statusitem/DesktopPanels.h"

#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace quorvello::DesktopPanels {

namespace {

// The values index both `atomNames` and `Atoms`, so the order here must match the order of the
// strings; `names` stays last, as it is the count.
enum Name { clientList, windowType, dock, strut, partialStrut, tray, names };
// The tray of the display's first screen, whose root the panels are read from.
constexpr std::array<std::string_view, names> atomNames{"_NET_CLIENT_LIST",      "_NET_WM_WINDOW_TYPE",
                                                         "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STRUT",
                                                         "_NET_WM_STRUT_PARTIAL", "_NET_SYSTEM_TRAY_S0"};
using Atoms = std::array<xcb_atom_t, names>;

// The atoms some client has used already (none for a name nobody used: no window has it), asked for together.
Atoms atoms(xcb_connection_t* connection)
{
    std::array<xcb_intern_atom_cookie_t, names> asked{};
    // The 1 asks for existing atoms only, so that looking a name up does not create it.
    for (std::size_t n = 0; n < names; ++n)
        asked[n] = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(atomNames[n].size()), atomNames[n].data());
    Atoms found{};
    for (std::size_t n = 0; n < names; ++n) {
        const auto reply = xcbAnswer(xcb_intern_atom_reply, connection, asked[n]);
        found[n] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return found;
}

xcb_get_property_cookie_t ask(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                              std::uint32_t count)
{
    // Reads from the start without deleting; `count` is in 32-bit units, and what lies beyond it
    // is left out.
    return xcb_get_property(connection, 0, window, property, type, 0, count);
}

// The 32-bit values of a property read.
std::vector<std::uint32_t> values(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    const auto reply = xcbAnswer(xcb_get_property_reply, connection, cookie);
    // A property the window lacks comes with format 0, so it gives an empty list just as a failed
    // request does.
    if (!reply || reply->format != 32)
        return {};
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 16 bytes are 4 values.
    return {first, first + xcb_get_property_value_length(reply.get()) / 4};
}

// The windows to look at: the root's children, and the clients of a window manager, which it has put into frames.
std::vector<xcb_window_t> candidates(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms)
{
    const auto tree = xcb_query_tree(connection, root);
    const auto clients = ask(connection, root, atoms[clientList], XCB_ATOM_WINDOW, 4096);
    // A set, since a client without a frame is both a child of the root and in the client list,
    // and would otherwise be reported as two panels.
    std::set<xcb_window_t> windows;
    if (const auto children = xcbAnswer(xcb_query_tree_reply, connection, tree)) {
        const xcb_window_t* first = xcb_query_tree_children(children.get());
        windows.insert(first, first + xcb_query_tree_children_length(children.get()));
    }
    for (const std::uint32_t client : values(connection, clients))
        windows.insert(client);
    return {windows.begin(), windows.end()};
}

// What is asked of each window.
struct Asked {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t types;
    xcb_get_property_cookie_t strut;
    xcb_get_property_cookie_t partialStrut;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

bool keepsLines(const std::vector<std::uint32_t>& strut)
{
    // The first four values are the widths kept at the left, right, top and bottom; the partial
    // strut's other eight only say where along the edges they run. So 0, 0, 32, 0 counts and four
    // zeros do not, and an absent property, read as an empty list, keeps nothing.
    return std::any_of(strut.begin(), strut.begin() + std::min<std::size_t>(strut.size(), 4),
                       [](std::uint32_t lines) { return lines > 0; });
}

// The panel's rectangle on the root, in pixels, its border included; nothing where it does not show or is no panel.
std::optional<QRect> panel(xcb_connection_t* connection, const Asked& asked, const Atoms& atoms)
{
    const auto attributes = xcbAnswer(xcb_get_window_attributes_reply, connection, asked.attributes);
    const auto types = values(connection, asked.types);
    const bool strut = keepsLines(values(connection, asked.strut)) || keepsLines(values(connection, asked.partialStrut));
    const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection, asked.geometry);
    const auto origin = xcbAnswer(xcb_translate_coordinates_reply, connection, asked.origin);
    // Without the first test, an atom nobody used would match a 0 in the window's list.
    const bool isDock = atoms[dock] != XCB_ATOM_NONE && std::find(types.begin(), types.end(), atoms[dock]) != types.end();
    // Viewable means that the window's ancestors are mapped too, so a client whose frame is hidden
    // drops out.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !origin || !(isDock || strut))
        return std::nullopt;
    const int border = geometry->border_width;
    // The translated origin lies inside the border: a 100 by 24 window with its origin at (1, 1)
    // and a border of 1 covers 102 by 26 from (0, 0).
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

// Whether the window or one inside it is the client's, the client known by the bits its windows share.
bool holds(xcb_connection_t* connection, xcb_window_t window, std::uint32_t client, std::uint32_t mask)
{
    // Goes down the window tree a level at a time, asking for the children of a whole level
    // together; a window gone by then adds none.
    std::vector<xcb_window_t> level{window};
    while (!level.empty()) {
        // With a mask of 0x1fffff, windows 0x3a00001 and 0x3a00007 both leave 0x3a00000, so they
        // are one client's.
        if (std::any_of(level.begin(), level.end(), [&](xcb_window_t w) { return (w & ~mask) == client; }))
            return true;
        std::vector<xcb_query_tree_cookie_t> asked;
        for (const xcb_window_t w : level)
            asked.push_back(xcb_query_tree(connection, w));
        level.clear();
        for (const auto cookie : asked)
            if (const auto tree = xcbAnswer(xcb_query_tree_reply, connection, cookie)) {
                const xcb_window_t* first = xcb_query_tree_children(tree.get());
                level.insert(level.end(), first, first + xcb_query_tree_children_length(tree.get()));
            }
    }
    return false;
}

} // namespace

Placement::Panels read(const Placement::Screens& screens)
{
    xcb_connection_t* connection = X11Display::connection();
    if (!connection)
        return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const std::uint32_t mask = setup->resource_id_mask;
    const Atoms found = atoms(connection);
    std::optional<xcb_get_selection_owner_cookie_t> owner;
    // Asked before the windows are, and answered after, so that it costs no wait of its own.
    if (found[tray] != XCB_ATOM_NONE)
        owner = xcb_get_selection_owner(connection, found[tray]);

    std::vector<Asked> asked;
    for (const xcb_window_t window : candidates(connection, root, found)) {
        // Not the app's own (the strip is a dock).
        if ((window & ~mask) == setup->resource_id_base)
            continue;
        // The values follow the order of the fields of `Asked`. The origin is translated to the
        // root because the geometry of a framed client is relative to its frame.
        asked.push_back({window, xcb_get_window_attributes(connection, window),
                         ask(connection, window, found[windowType], XCB_ATOM_ATOM, 32),
                         ask(connection, window, found[strut], XCB_ATOM_CARDINAL, 4),
                         ask(connection, window, found[partialStrut], XCB_ATOM_CARDINAL, 12),
                         xcb_get_geometry(connection, window), xcb_translate_coordinates(connection, window, root, 0, 0)});
    }
    const auto trayOwner = owner ? xcbAnswer(xcb_get_selection_owner_reply, connection, *owner) : nullptr;
    const xcb_window_t trayWindow = trayOwner ? trayOwner->owner : xcb_window_t{XCB_NONE};

    Placement::Panels panels;
    for (const Asked& window : asked)
        if (const auto rect = panel(connection, window, found))
            panels.push_back({.rect = Placement::fromPixels(screens, *rect),
                              .holdsTray = trayWindow != XCB_NONE
                                  && holds(connection, window.window, trayWindow & ~mask, mask),
                              .pixels = *rect});
    return panels;
}

} // namespace quorvello::DesktopPanels
