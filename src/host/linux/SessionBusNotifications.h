#pragma once

#include "core/Clock.h"
#include "host/DistributedNotifications.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace quorvello {

// Distributed notifications as signals on the user's session bus. The notification "a.b.C.member" is the signal
// `member` of the interface "a.b.C" at the object path "/a/b/C"; its one string argument is the user info as JSON
// object text. Other programs post and observe them with the usual bus tools.
class SessionBusNotifications final : public DistributedNotifications {
public:
    // Connects to the bus that DBUS_SESSION_BUS_ADDRESS names, else to the user's standard bus (agents start the
    // command-line tool with a reduced environment). Nothing when no bus lets this user in. `patience` bounds each
    // wait for the bus to answer, its greeting among them (the bus library's own limit when none is given).
    static std::unique_ptr<SessionBusNotifications> connect(std::optional<Duration> patience = std::nullopt);
    // The address connect() uses: DBUS_SESSION_BUS_ADDRESS when set, else "unix:path=/run/user/<uid>/bus".
    static std::string address();

    ~SessionBusNotifications() override;

    bool post(std::string_view name, const Json& userInfo) override;
    // Every observation of one connection delivers on the loop of the first.
    std::unique_ptr<Registration> observe(std::string_view name, Loop& loop, Observer observer) override;

private:
    struct BusCloser {
        void operator()(sd_bus* bus) const;
    };
    using Bus = std::unique_ptr<sd_bus, BusCloser>;
    class Subscription;

    explicit SessionBusNotifications(Bus bus);
    // Passes a signal that a subscription matched on to its observer, when it carries a notification of this user.
    static void deliver(sd_bus_message* message, void* subscription);
    // Whether the message was posted by a process of this user, as far as the bus can tell.
    bool fromThisUser(sd_bus_message* message) const;
    // Handles everything that has arrived.
    void dispatch();

    Bus bus_;
    // The user the bus itself runs as, from the socket's peer.
    std::optional<uid_t> busOwner_;
    Loop* loop_ = nullptr;
    ScopedTask watch_;
    ScopedTask catchUp_;
};

} // namespace quorvello
