#include "hostlinux/BusDriver.h"

#include <systemd/sd-bus.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace quorvello {

namespace {

// The library's clock: the monotonic one, in microseconds.
std::uint64_t monotonicNow()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

BusDriver::BusDriver(sd_bus* bus, Loop& loop, std::function<void()> lost, std::size_t readsAtOnce)
    : bus_(bus), loop_(loop), readsAtOnce_(readsAtOnce), lost_(std::move(lost))
{
    follow();
}

BusDriver::~BusDriver()
{
    timer_.cancel();
}

void BusDriver::process()
{
    if (closed_)
        return;
    for (std::size_t reads = 0; reads < readsAtOnce_; ++reads) {
        const int processed = sd_bus_process(bus_, nullptr);
        // Called from inside the library's processing of this connection (by a loop nested in one of its
        // callbacks), which is no end of the connection: that processing goes on once the callback returns and
        // follows the connection again then. Until then the descriptor is not watched, which would only wake the
        // nested loop again and again.
        if (processed == -EBUSY)
            return pause();
        if (processed < 0)
            return close();
        if (processed == 0)
            break;
        if (sd_bus_get_events(bus_) & POLLOUT)
            break;
    }
    follow();
}

void BusDriver::soon()
{
    if (processDue_ || closed_)
        return;
    processDue_ = true;
    loop_.post([this, alive = std::weak_ptr(lifetime_)] {
        if (!alive.lock())
            return;
        processDue_ = false;
        process();
    });
}

void BusDriver::follow()
{
    const int events = sd_bus_get_events(bus_);
    if (events < 0)
        return close();
    const int fd = sd_bus_get_fd(bus_);
    // While something waits to go out, nothing more is read.
    const bool writing = (events & POLLOUT) != 0;
    const bool reading = (events & POLLIN) != 0 && !writing;
    if (writing != writing_.active())
        writing_ = writing ? loop_.watchWritable(fd, [this] { process(); }) : ScopedTask();
    if (reading != reading_.active())
        reading_ = reading ? loop_.watch(fd, [this] { process(); }) : ScopedTask();

    std::uint64_t due = never;
    if (sd_bus_get_timeout(bus_, &due) < 0)
        due = never;
    const std::uint64_t now = monotonicNow();
    if (due != never && due <= now) {
        // Due now: a message read already, or a timeout that passed.
        timer_.cancel();
        timerDue_ = never;
        return soon();
    }
    if (due == timerDue_)
        return;
    timer_.cancel();
    timerDue_ = due;
    if (due != never)
        timer_ = loop_.after(std::chrono::microseconds(due - now), [this] {
            timerDue_ = never;
            process();
        });
}

void BusDriver::pause()
{
    reading_.reset();
    writing_.reset();
    timer_.cancel();
    timerDue_ = never;
}

void BusDriver::close()
{
    closed_ = true;
    pause();
    if (lost_)
        lost_();
}

} // namespace quorvello
