#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

// The app's own connection to its X11 display, the one Qt draws on, for what Qt does not do itself.
namespace quorvello::X11Display {

// The connection; null where the app shows on no X11 display (offscreen, Wayland).
xcb_connection_t* connection();

// Has the display tell this client of `events` of the window as well as of those it is told of already
// (`attributes`, the window's as read): what others in the app follow of it, Qt among them, they go on following.
void followAlso(xcb_connection_t* connection, xcb_window_t window, const xcb_get_window_attributes_reply_t& attributes,
                std::uint32_t events);

// The atoms of the names, in their order, all asked for before any answer is waited for: one round trip. Made where
// no client has made them yet (a name others begin to use later is the same atom then); none for one the display did
// not answer.
std::vector<xcb_atom_t> atoms(xcb_connection_t* connection, std::initializer_list<std::string_view> names);

// Sets the window's property to the 32-bit values of the type (CARDINAL, ATOM); deletes it for no values.
void setProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::span<const std::uint32_t> values);

} // namespace quorvello::X11Display
