// Dates written by ICU, apart from the times of day of TimeOfDay.cpp, which the C library writes: only what writes
// a date loads ICU's formatting library.
#include "core/DateLocale.h"

#include "core/TimeLocale.h"
#include "core/TimeOfDay.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace quorvello::TimeOfDay {

namespace {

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

} // namespace

icu::Locale dateLocale()
{
    const std::string name = userTimeLocaleName();
    if (name == "C" || name == "POSIX" || name.starts_with("C."))
        return icu::Locale("en_US_POSIX");
    return icu::Locale::createCanonical(name.c_str());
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
