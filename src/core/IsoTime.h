#pragma once

#include "core/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvello::IsoTime {

// "2025-03-01T21:04:05Z": UTC, whole seconds (any fraction dropped).
std::string format(Time t);
// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+HH:MM" / "-HH:MM". Fractions of a second, a moment
// that a `Time` cannot hold (before 1677-09-21T00:12:44Z or after 2262-04-11T23:47:16Z) and any other form are
// refused.
std::optional<Time> parse(std::string_view text);

} // namespace quorvello::IsoTime
