/*
 * Asks the X server for the tray's colour in steps that each need the one before: Qt's connection,
 * the screen's number, the two atoms, the window owning the tray's selection, and that window's
 * property. A step that finds nothing ends the search without a colour. Nothing is cached, and
 * each request waits for its reply, so a call costs several round trips.
 */
#include "menubar/SystemTrayColours.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace quorvello::SystemTrayColours {

namespace {

struct Free {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, Free>;

// The atom of that name; none when the server knows no such name.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name)
{
    // The 1 asks only for an atom that exists, so looking does not create the name on the server.
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

std::optional<QColor> normal()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // Zero means the display's name could not be parsed; the screen then stays 0. With DISPLAY as
    // ":0.1" it is 1, and the selection ends in S1.
    if (xcb_parse_display(nullptr, &host, &display, &screen) != 0)
        std::free(host);
    const xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    const xcb_atom_t colours = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE)
        return std::nullopt;
    const Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return std::nullopt;
    // Four colours, each red, green and blue from 0 to 65535: the ordinary, the error, the warning and the success
    // colour.
    const Owned<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, owner->owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // The length is in bytes: three channels of four bytes, so a property holding just the first
    // colour is enough.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    const auto* channels = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const auto channel = [](std::uint32_t value) {
        // Without the limit the cast would wrap: 70000 would become 4464 instead of 65535.
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 65535));
    };
    return QColor::fromRgba64(channel(channels[0]), channel(channels[1]), channel(channels[2]));
}

} // namespace quorvello::SystemTrayColours
