#pragma once

#include "core/Loop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

struct sd_bus;

namespace quorvello {

// Drives a connection to the bus on a loop, as the bus library leaves it to its user: it reads what arrives while the
// descriptor is readable, at most a bounded number of messages at a turn of the loop (the rest at a later turn, so a
// peer that floods the connection leaves the loop's other tasks their turns); it sends what waits to go out once the
// descriptor takes it, reading nothing more meanwhile (so a peer that asks faster than the bus takes the answers fills
// no queue of ours); and it runs the library's timeouts (a call left unanswered) when they fall due, which the library
// runs only as it processes. A connection the library finds closed is told to `lost`, once, and followed no more.
class BusDriver {
public:
    // Messages read at a turn where the connection's user gives no bound of its own: a peer's few calls at once, or
    // a panel's reading of an object.
    static constexpr std::size_t readsAtATurn = 32;

    BusDriver(sd_bus* bus, Loop& loop, std::function<void()> lost = {}, std::size_t readsAtOnce = readsAtATurn);
    ~BusDriver();
    BusDriver(const BusDriver&) = delete;
    BusDriver& operator=(const BusDriver&) = delete;

    // Processes the connection now: what has arrived, up to the bound, and what fell due.
    void process();
    // Processes it at a later turn of the loop, once however often asked before: after something was sent or a call
    // made outside process (what did not fit into the descriptor waits to go out, the call's timeout to be run), or
    // where the library may have read off the descriptor what it no longer announces.
    void soon();

private:
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    // Watches the descriptor and sets the timer as the library asks now.
    void follow();
    // Stops watching the descriptor and the timer.
    void pause();
    void close();

    sd_bus* bus_;
    Loop& loop_;
    const std::size_t readsAtOnce_;
    std::function<void()> lost_;
    ScopedTask reading_;
    ScopedTask writing_;
    TaskHandle timer_;
    // When the timer falls due, on the monotonic clock in microseconds.
    std::uint64_t timerDue_ = never;
    bool processDue_ = false;
    bool closed_ = false;
    // Held by what is posted to the loop, which does nothing once the driver is gone.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>();
};

} // namespace quorvello
