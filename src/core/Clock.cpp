#include "core/Clock.h"

#include <algorithm>
#include <cmath>

namespace quorvello {

double unixSeconds(Time t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

Time fromUnixSeconds(double seconds)
{
    // A time point holds about 292 years either side of 1970: farther times stop at that edge.
    constexpr double edge = 9.2e9;
    seconds = std::isnan(seconds) ? 0 : std::clamp(seconds, -edge, edge);
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds)));
}

double secondsBetween(Time from, Time to)
{
    return unixSeconds(to) - unixSeconds(from);
}

} // namespace quorvello
