/*
 * Writes and reads moments as ISO-8601 text in whole seconds. Formatting splits a time into a UTC
 * day and the time within that day. Parsing reads the fields at fixed positions, checks separators
 * and ranges, then takes off the zone's offset to reach UTC.
 */
#include "core/IsoTime.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace quorvello::IsoTime {

using namespace std::chrono;

std::string format(Time t)
{
    // Floors rather than truncates, for moments before 1970: half a second before it becomes
    // second -1, which is day -1 with 86,399 seconds left, written 1969-12-31T23:59:59Z.
    const auto secs = floor<seconds>(t);
    const auto day = floor<days>(secs);
    const year_month_day ymd(day);
    const hh_mm_ss hms(secs - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                   static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                   static_cast<int>(hms.seconds().count()));
    return text;
}

namespace {

// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width)
{
    if (pos + width > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool at(std::string_view text, std::size_t pos, char c)
{
    return pos < text.size() && text[pos] == c;
}

} // namespace

std::optional<Time> parse(std::string_view text)
{
    auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !at(text, 4, '-') || !at(text, 7, '-') || !at(text, 10, 'T')
        || !at(text, 13, ':') || !at(text, 16, ':'))
        return std::nullopt;
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // ok() refuses a day that the month lacks, such as 30 February; a leap second, written as 60,
    // is refused too.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;

    seconds offset{0};
    // The seconds field was read, so the text has at least 19 characters and substr cannot throw.
    std::string_view zone = text.substr(19);
    if (zone == "Z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto oh = digits(zone, 1, 2), om = digits(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59)
            return std::nullopt;
        // The offset says how far local time is ahead of UTC: 21:04:05+02:00 is 19:04:05Z.
        offset = hours(*oh) + minutes(*om);
        if (zone[0] == '-')
            offset = -offset;
    } else {
        return std::nullopt;
    }
    // Four digits of year stay far within the seconds' range; a time point holds about 292 years either side of 1970.
    const auto local = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s);
    return timeAt((local - offset).time_since_epoch());
}

} // namespace quorvello::IsoTime
