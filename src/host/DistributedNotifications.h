#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/Registration.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace quorvello {

// Notifications between the processes of one user: a name such as "com.zelmorand.Quorvello.request" and a
// user-info object. A poster does not know who listens; every process that observes the name gets it at once.
class DistributedNotifications {
public:
    using Observer = std::function<void(const Json& userInfo)>;

    // The longest user info taken, as JSON text; a longer one is dropped unread.
    static constexpr std::size_t largestUserInfo = 2 * 1024 * 1024;

    virtual ~DistributedNotifications() = default;

    // Sends the notification now: it has left this process when this returns. False when it could not be sent.
    virtual bool post(std::string_view name, const Json& userInfo) = 0;
    // Calls `observer` on the loop's thread with the user info of every notification of that name that a process
    // of this user posts, in the order they arrive, for as long as the registration lives; never inside the call
    // that posted it, and a bounded number in each turn of the loop, so that a flood of notifications leaves the
    // loop's other work its turns. Notifications from other users are dropped, and so are those that come faster
    // than they can be taken: a bounded number waits, the rest are dropped and counted in the system log. Nothing
    // when the name cannot be observed.
    [[nodiscard]] virtual std::unique_ptr<Registration> observe(std::string_view name, Loop& loop,
                                                               Observer observer) = 0;
};

} // namespace quorvello
