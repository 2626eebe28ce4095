/*
 * Converts between time points and seconds since 1970, keeping values that are out of range from
 * overflowing a time point's count.
 */
#include "core/Clock.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quorvello {

double unixSeconds(Time t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

Time fromUnixSeconds(double seconds)
{
    // A time point holds about 292 years either side of 1970: farther times stop at that edge.
    constexpr double edge = 9.2e9;
    // NaN is handled apart, because clamp would let it through to the integer conversion.
    seconds = std::isnan(seconds) ? 0 : std::clamp(seconds, -edge, edge);
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds)));
}

std::optional<Time> timeAt(std::chrono::seconds seconds, std::chrono::nanoseconds nanoseconds)
{
    static_assert(std::is_same_v<Time::duration, std::chrono::nanoseconds>);
    Time::rep since = 0;
    if (__builtin_mul_overflow(seconds.count(), std::nano::den, &since)
        || __builtin_add_overflow(since, nanoseconds.count(), &since))
        return std::nullopt;
    return Time(Time::duration(since));
}

double secondsBetween(Time from, Time to)
{
    // Subtracted as doubles, which cannot overflow here but round present-day times to a fraction
    // of a microsecond.
    return unixSeconds(to) - unixSeconds(from);
}

} // namespace quorvello
