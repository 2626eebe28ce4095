#pragma once

#include <xcb/xcb.h>

#include <cstdint>

// The app's own connection to its X11 display, the one Qt draws on, for what Qt does not do itself.
namespace quorvello::X11Display {

// The connection; null where the app shows on no X11 display (offscreen, Wayland).
xcb_connection_t* connection();

// Has the display tell this client of `events` of the window as well as of those it is told of already
// (`attributes`, the window's as read): what others in the app follow of it, Qt among them, they go on following.
void followAlso(xcb_connection_t* connection, xcb_window_t window, const xcb_get_window_attributes_reply_t& attributes,
                std::uint32_t events);

} // namespace quorvello::X11Display
