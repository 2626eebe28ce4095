#pragma once

#include "menubar/XcbReply.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string_view>

namespace quorvello::testing {

// The atom of `name`, made where no client has made it yet; none where the server gave no answer.
inline xcb_atom_t atom(xcb_connection_t* connection, std::string_view name)
{
    const auto reply = xcbAnswer(xcb_intern_atom_reply, connection,
                                 xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace quorvello::testing
