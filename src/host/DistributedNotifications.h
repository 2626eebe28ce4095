#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>
#include <string_view>

namespace quorvello {

// Notifications between the processes of one user: a name such as "com.zelmorand.Quorvello.request" and a
// user-info object. A poster does not know who listens; every process that observes the name gets it at once.
class DistributedNotifications {
public:
    using Observer = std::function<void(const Json& userInfo)>;

    virtual ~DistributedNotifications() = default;

    // Sends the notification now: it has left this process when this returns. False when it could not be sent.
    virtual bool post(std::string_view name, const Json& userInfo) = 0;
    // Calls `observer` on the loop's thread, each time in a turn of its own, with the user info of every
    // notification of that name that a process of this user posts, in the order they arrive, for as long as the
    // registration lives. Notifications from other users are dropped. Nothing when the name cannot be observed.
    [[nodiscard]] virtual std::unique_ptr<Registration> observe(std::string_view name, Loop& loop,
                                                               Observer observer) = 0;
};

} // namespace quorvello
