#include "core/TimeOfDay.h"

#include "core/DateLocale.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace quorvello::TimeOfDay {

namespace {

using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&::freelocale)>;

// The locale that the environment names for times, when it is installed.
Locale environmentTimeLocale()
{
    return Locale(::newlocale(LC_TIME_MASK, "", nullptr), &::freelocale);
}

Locale userTimeLocale()
{
    if (Locale user = environmentTimeLocale())
        return user;
    return Locale(::newlocale(LC_TIME_MASK, "C", nullptr), &::freelocale);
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

// The name of the user's time locale, as the first of LC_ALL, LC_TIME and LANG that is set names it; "C" when none
// is set or that locale is not installed.
std::string userTimeLocaleName()
{
    if (!environmentTimeLocale())
        return "C";
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (const char* name = std::getenv(variable); name && *name)
            return name;
    }
    return "C";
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
        format.erase(at - 1, 3);
        return format;
    }
    // Written as a unit ("%S秒"): the text up to the next conversion goes with it.
    auto end = format.find('%', at + 2);
    format.erase(at, (end == std::string::npos ? format.size() : end) - at);
    return format;
}

} // namespace

icu::Locale dateLocale()
{
    const std::string name = userTimeLocaleName();
    if (name == "C" || name == "POSIX" || name.starts_with("C."))
        return icu::Locale("en_US_POSIX");
    return icu::Locale::createCanonical(name.c_str());
}

std::string shortFormat(std::string_view timeFormat, std::string_view twelveHourFormat)
{
    std::string format = withoutSeconds(expanded(timeFormat, twelveHourFormat));
    for (auto at = format.find("%I"); at != std::string::npos; at = format.find("%I", at + 3))
        format.replace(at, 2, "%-I");
    return format;
}

std::string shortTime(Time t)
{
    const Locale locale = userTimeLocale();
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
    const std::size_t length = ::strftime_l(text.data(), text.size(), format.c_str(), &local, locale.get());
    return std::string(text.data(), length);
}

std::string dateAndTime(Time t)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, dateLocale()));
    if (!format)
        return {};
    format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString text;
    format->format(static_cast<UDate>(unixSeconds(t) * 1000), text);
    std::string out;
    return text.toUTF8String(out);
}

} // namespace quorvello::TimeOfDay
