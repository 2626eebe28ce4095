#pragma once

#include <chrono>
#include <optional>

namespace quorvello {

// Wall-clock time, as dates in files and replies are written.
using Time = std::chrono::system_clock::time_point;
using Duration = std::chrono::nanoseconds;

// Where "now" comes from. The app reads the system clock; tests read a virtual clock that only moves when told.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Time now() const = 0;
};

class SystemClock final : public Clock {
public:
    Time now() const override { return std::chrono::system_clock::now(); }
};

// A moment on a clock that only goes forward, at its own pace, whoever sets the wall clock: what a wait in real
// time is measured on, so that setting the clock neither cuts it short nor draws it out.
using Instant = std::chrono::steady_clock::time_point;

class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual Instant steadyNow() const = 0;
};

class SystemSteadyClock final : public SteadyClock {
public:
    Instant steadyNow() const override { return std::chrono::steady_clock::now(); }
};

// Seconds since 1970 with their fraction, and back (a time too far out for a time point stops at the farthest one
// it holds, 1970 stands for a number that is none).
double unixSeconds(Time t);
Time fromUnixSeconds(double seconds);
// The time `seconds` and `nanoseconds` after 1970 (before it, when negative), where a time point holds it; nothing
// for a time farther out, which a record or a file's time may give: converting it would overflow.
std::optional<Time> timeAt(std::chrono::seconds seconds, std::chrono::nanoseconds nanoseconds = {});
// The seconds from `from` to `to`, also when one of them is the distant past (Time::min()), where subtracting the
// time points themselves would overflow.
double secondsBetween(Time from, Time to);

} // namespace quorvello
