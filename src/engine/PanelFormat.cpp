#include "engine/PanelFormat.h"

#include "core/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvello::PanelFormat {

namespace {

// A whole number of minutes; one that is not a number counts as none, one beyond the integer range as its end.
std::int64_t whole(double minutes)
{
    if (std::isnan(minutes))
        return 0;
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(minutes, -limit, limit));
}

// Power figures show tenths below 10 W.
int wattsDecimals(double watts)
{
    return watts < 10 ? 1 : 0;
}

std::string atLeastOneMinute(std::int64_t minutes)
{
    return Numbers::integer(std::max<std::int64_t>(minutes, 1)) + " min";
}

} // namespace

std::string hm(double hours)
{
    const std::int64_t m = whole(std::round(hours * 60));
    if (m <= 59)
        return atLeastOneMinute(m);
    const std::int64_t rest = m % 60;
    // From 10 hours on, or on the hour: whole hours, a half hour rounding up.
    if (m >= 600 || rest == 0)
        return Numbers::integer((m + 30) / 60) + " h";
    return Numbers::integer(m / 60) + " h " + Numbers::integer(rest) + " min";
}

std::string minutes(double seconds)
{
    const std::int64_t m = whole(std::ceil(seconds / 60));
    if (m <= 59)
        return atLeastOneMinute(m);
    return hm(seconds / 3600);
}

// Adding 0.0 turns a truncated -0 into 0.
std::string awakeDuration(double minutes)
{
    if (minutes < 90)
        return Numbers::plain(std::trunc(minutes) + 0.0) + " min";
    std::string hours = Numbers::fixed(minutes / 60, 1);
    if (hours.ends_with(".0"))
        hours.resize(hours.size() - 2);
    return hours + " hours";
}

std::string watts(double watts)
{
    return Numbers::fixed(watts, wattsDecimals(watts)) + " W";
}

double shownWatts(double watts)
{
    const double scale = std::pow(10, wattsDecimals(watts));
    return std::round(watts * scale) / scale;
}

} // namespace quorvello::PanelFormat
