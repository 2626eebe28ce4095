#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quorvello {

// A reply, error or event that xcb hands over, freed with the C library's free as xcb asks.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

// A connection of the program's own to a display, closed when it goes.
struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// The reply to a request, taken with `take` (an xcb_..._reply function); nothing where the server refused it, whose
// error is dropped here rather than left to the connection's event queue: a window that went meanwhile is no fault.
template <typename Reply, typename Cookie>
XcbReply<Reply> xcbAnswer(Reply* (*take)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                          xcb_connection_t* connection, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    XcbReply<Reply> reply(take(connection, cookie, &error));
    std::free(error);
    return reply;
}

} // namespace quorvello
