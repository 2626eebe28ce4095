/*
 * Reads the grace period from the host's key bag as whole seconds, and puts a number of seconds
 * into words. The two functions share no state, and the optional that the first gives can go
 * straight into the second.
 */
#include "platform/LockSetting.h"

#include "core/Numbers.h"
#include "host/Host.h"

#include <cmath>

namespace quorvello::LockSetting {

std::optional<std::int64_t> gracePeriod()
{
    const auto info = Host::current().keyBag->gracePeriodInfo();
    if (!info || !info->is_object() || info->empty())
        return std::nullopt;
    const auto value = info->find("GracePeriod");
    if (value == info->end() || !value->is_number())
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    // A number with a fraction counts by its whole part, as the platform's integer value of a number does.
    const double seconds = std::trunc(value->get<double>());
    // This is 2^63, which a double holds exactly, unlike the largest 64-bit integer, 2^63 - 1. The
    // negated test below also turns NaN away, and a cast from outside the range would be
    // undefined.
    constexpr double limit = 9223372036854775808.0;
    if (!(seconds >= -limit && seconds < limit))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

std::string describe(std::optional<std::int64_t> seconds)
{
    constexpr std::int64_t minute = 60;
    constexpr std::int64_t hour = 60 * minute;
    constexpr std::int64_t day = 24 * hour;
    if (!seconds)
        return "Unknown";
    const std::int64_t s = *seconds;
    if (s == 0)
        return "Immediately";
    if (s < 0 || s >= day)
        return "Never";
    if (s < minute)
        return "After " + Numbers::integer(s) + " seconds";
    // Integer division rounds down: 119 seconds give 119 / 60 = 1, so "After 1 minutes".
    if (s < hour)
        return "After " + Numbers::integer(s / minute) + " minutes";
    return "After " + Numbers::integer(s / hour) + " hours";
}

} // namespace quorvello::LockSetting
