#include "core/Clock.h"

#include <cmath>

namespace quorvello {

double unixSeconds(Time t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

Time fromUnixSeconds(double seconds)
{
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace quorvello
