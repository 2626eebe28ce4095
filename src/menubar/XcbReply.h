#pragma once

#include <cstdlib>
#include <memory>

namespace quorvello {

// A reply, error or event that xcb hands over, freed with the C library's free as xcb asks.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

} // namespace quorvello
