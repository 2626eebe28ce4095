#include "menubar/X11Display.h"

#include <QGuiApplication>

namespace quorvello::X11Display {

xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void followAlso(xcb_connection_t* connection, xcb_window_t window, const xcb_get_window_attributes_reply_t& attributes,
                std::uint32_t events)
{
    const std::uint32_t mask = attributes.your_event_mask | events;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace quorvello::X11Display
