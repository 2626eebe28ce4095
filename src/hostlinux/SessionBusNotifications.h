#pragma once

#include "core/Clock.h"
#include "host/DistributedNotifications.h"
#include "host/SessionBus.h"
#include "hostlinux/BusDriver.h"
#include "hostlinux/BusSenders.h"
#include "hostlinux/DropReport.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sd_bus;
struct sd_bus_message;

namespace quorvello {

// Distributed notifications as signals on the user's session bus. The notification "a.b.C.member" is the signal
// `member` of the interface "a.b.C" at the object path "/a/b/C"; its one string argument is the user info as JSON
// object text. Other programs post and observe them with the usual bus tools.
//
// What arrives is taken in steps on the loop, and every poster gets its fair share. Whenever the connection has
// something, and again before each notification handed over, what waits on it is read (up to a bound far beyond what a
// flood brings meanwhile, the rest at a later turn: BusDriver) into a queue per poster, bounded per poster and in all:
// the excess is dropped, unread, and counted. Each turn hands a bounded number of waiting notifications to their
// observers, one poster after another (each poster's in the order they came), once the bus has said who posted them. A
// poster that floods therefore fills only its own queue, holds nothing back on the bus and waits its turn like any
// other; the flood costs reading and dropping, and leaves the loop's timers their turns.
class SessionBusNotifications final : public DistributedNotifications {
public:
    // Messages read off the bus at once, at most.
    static constexpr std::size_t readsAtOnce = 4096;
    // Notifications handed to their observers in one turn of the loop.
    static constexpr std::size_t deliveriesPerTurn = 16;
    // The most notifications of one poster waiting for their observers; more of its are dropped.
    static constexpr std::size_t posterLimit = 64;
    // The most notifications, and bytes of their text, waiting in all; more are dropped.
    static constexpr std::size_t backlogLimit = 1024;
    static constexpr std::size_t backlogBytesLimit = 8 * 1024 * 1024;

    // Connects to the session bus (`SessionBus::open`). Nothing when no bus lets this user in. `patience` bounds
    // the wait for the bus's greeting (the bus library's own limit when none is given).
    static std::unique_ptr<SessionBusNotifications> connect(std::optional<Duration> patience = std::nullopt);

    ~SessionBusNotifications() override;

    bool post(std::string_view name, const Json& userInfo) override;
    // Every observation of one connection delivers on the loop of the first.
    std::unique_ptr<Registration> observe(std::string_view name, Loop& loop, Observer observer) override;

private:
    using Bus = SessionBus::Connection;
    class Subscription;
    struct Target;
    // A notification read off the bus and not yet handed to its observer.
    struct Arrival {
        std::weak_ptr<Target> target;
        std::string text;
    };
    // The loop and what runs on it, from the first observation on.
    struct OnLoop {
        OnLoop(SessionBusNotifications& center, Loop& loop);
        Loop& loop;
        BusSenders senders;
        DropReport drops;
        BusDriver driver;
    };

    explicit SessionBusNotifications(Bus bus);
    // Takes a signal that a subscription matched on into the backlog.
    void arrive(sd_bus_message* message, const std::shared_ptr<Target>& target);
    // Hands waiting notifications whose poster is known to their observers, one poster after another, a turn's
    // worth.
    void deliver();
    // Hands the first notification of the poster at the front of the turns to its observer and moves the poster to
    // the back while it has more; drops all of the poster's when it is another user. False when the bus has not yet
    // said who the poster is: it goes to the back untouched.
    bool deliverNext();
    // Runs deliver at a later turn of the loop, unless it is due already.
    void deliverSoon();

    Bus bus_;
    std::optional<OnLoop> onLoop_;
    // The notifications waiting, per poster (its unique name on the bus), and the posters in the order of their
    // turns.
    std::unordered_map<std::string, std::deque<Arrival>> waiting_;
    std::deque<std::string> turns_;
    std::size_t backlog_ = 0;
    std::size_t backlogBytes_ = 0;
    bool deliveryDue_ = false;
    bool delivering_ = false;
    // Held by what is posted to the loop, which does nothing once the connection is gone.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>();
};

} // namespace quorvello
