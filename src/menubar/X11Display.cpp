/*
 * Wraps the few X11 requests the app makes on Qt's own connection. That connection belongs to Qt,
 * so callers must not close it, and changes made through it act on the same client as Qt's.
 */
#include "menubar/X11Display.h"

#include "menubar/XcbReply.h"

#include <QGuiApplication>

namespace quorvello::X11Display {

xcb_connection_t* connection()
{
    // Without an application object, or on another platform, there is no such interface and the
    // result is null.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void followAlso(xcb_connection_t* connection, xcb_window_t window, const xcb_get_window_attributes_reply_t& attributes,
                std::uint32_t events)
{
    // The server replaces a client's event mask rather than adding to it, so sending the new
    // events alone would end the delivery of those Qt selected.
    const std::uint32_t mask = attributes.your_event_mask | events;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

std::vector<xcb_atom_t> atoms(xcb_connection_t* connection, std::initializer_list<std::string_view> names)
{
    std::vector<xcb_intern_atom_cookie_t> asked;
    asked.reserve(names.size());
    for (const std::string_view name : names)
        asked.push_back(xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> interned;
    interned.reserve(asked.size());
    for (const xcb_intern_atom_cookie_t cookie : asked) {
        const auto reply = xcbAnswer(xcb_intern_atom_reply, connection, cookie);
        // A failed answer still takes its slot, so that each atom keeps the index of its name.
        interned.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    return interned;
}

void setProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::span<const std::uint32_t> values)
{
    // The length passed below counts 32-bit items, not bytes.
    if (values.empty())
        xcb_delete_property(connection, window, property);
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
}

} // namespace quorvello::X11Display
