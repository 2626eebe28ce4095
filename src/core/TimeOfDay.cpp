/*
 * Formats a time of day by reducing the locale's own time format to hours and minutes. shortTime
 * fetches the formats, shortFormat writes out the compound conversions, drops the seconds and
 * unpads the 12-hour hour, and strftime_l then applies the result. The expansion has to come
 * first, because the seconds inside %T and %r cannot be found otherwise.
 */
#include "core/TimeOfDay.h"

#include "core/TimeLocale.h"

#include <langinfo.h>
#include <time.h>

#include <array>

namespace quorvello::TimeOfDay {

namespace {

TimeLocale userTimeLocale()
{
    if (TimeLocale user = environmentTimeLocale())
        return user;
    return TimeLocale(::newlocale(LC_TIME_MASK, "C", nullptr), &::freelocale);
}

// %T and %r in their long forms.
std::string expanded(std::string_view format, std::string_view twelveHourFormat)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        // Taking the character after '%' along with it keeps "%%T" a literal percent sign and a T.
        const char conversion = format[++i];
        if (conversion == 'T')
            out += "%H:%M:%S";
        else if (conversion == 'r')
            out += expanded(twelveHourFormat, "%I:%M:%S %p");
        else
            out += {'%', conversion};
    }
    return out;
}

bool isSeparator(char c)
{
    return c == ':' || c == '.';
}

std::string withoutSeconds(std::string format)
{
    const auto at = format.find("%S");
    if (at == std::string::npos)
        return format;
    if (at > 0 && isSeparator(format[at - 1])) {
        // Removes the separator and the two characters of %S: "%H:%M:%S" becomes "%H:%M".
        format.erase(at - 1, 3);
        return format;
    }
    // Written as a unit ("%S秒"): the text up to the next conversion goes with it.
    auto end = format.find('%', at + 2);
    format.erase(at, (end == std::string::npos ? format.size() : end) - at);
    return format;
}

} // namespace

std::string shortFormat(std::string_view timeFormat, std::string_view twelveHourFormat)
{
    std::string format = withoutSeconds(expanded(timeFormat, twelveHourFormat));
    // "%-I" is the unpadded hour, and the search resumes three characters on, just past it.
    for (auto at = format.find("%I"); at != std::string::npos; at = format.find("%I", at + 3))
        format.replace(at, 2, "%-I");
    return format;
}

std::string shortTime(Time t)
{
    const TimeLocale locale = userTimeLocale();
    if (!locale)
        return {};
    const std::string format =
        shortFormat(::nl_langinfo_l(T_FMT, locale.get()), ::nl_langinfo_l(T_FMT_AMPM, locale.get()));
    ::tzset();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return {};
    std::array<char, 128> text{};
    // A result that does not fit the buffer gives length 0, and so an empty text.
    const std::size_t length = ::strftime_l(text.data(), text.size(), format.c_str(), &local, locale.get());
    return std::string(text.data(), length);
}

} // namespace quorvello::TimeOfDay
