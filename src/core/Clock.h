#pragma once

#include <chrono>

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

// Time that moves on at a steady pace from the system's time when it was made, whatever happens to the system clock
// meanwhile (a step of it, a time sync): for measuring waits, never for a date that another process reads.
class SteadyClock final : public Clock {
public:
    Time now() const override
    {
        return start_ + std::chrono::duration_cast<Time::duration>(std::chrono::steady_clock::now() - steadyStart_);
    }

private:
    Time start_ = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point steadyStart_ = std::chrono::steady_clock::now();
};

// Seconds since 1970 with their fraction, and back (a time too far out for a time point stops at the farthest one
// it holds, 1970 stands for a number that is none).
double unixSeconds(Time t);
Time fromUnixSeconds(double seconds);
// The seconds from `from` to `to`, also when one of them is the distant past (Time::min()), where subtracting the
// time points themselves would overflow.
double secondsBetween(Time from, Time to);

} // namespace quorvello
