#pragma once

#include <locale.h>

#include <memory>
#include <type_traits>

namespace quorvello::TimeOfDay {

using TimeLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&::freelocale)>;

// The locale that the environment names for times (LC_ALL, LC_TIME or LANG), when it is installed.
inline TimeLocale environmentTimeLocale()
{
    return TimeLocale(::newlocale(LC_TIME_MASK, "", nullptr), &::freelocale);
}

} // namespace quorvello::TimeOfDay
