#pragma once

#include <unicode/locid.h>

namespace quorvello::TimeOfDay {

// The locale ICU writes dates in for the user's time locale (LC_ALL, LC_TIME or LANG, when installed). The C locale
// is ICU's own stand-in for it, en_US_POSIX: ICU would take a name it does not know for its default locale, which
// follows other variables.
icu::Locale dateLocale();

} // namespace quorvello::TimeOfDay
