#pragma once

#include "core/Json.h"

#include <optional>

// Figures of replies and reports, rounded for reading.
namespace quorvello::JsonFigure {

// The value rounded to `decimals` digits after the point, halves away from zero; null when there is no value or no
// finite one, which JSON cannot hold.
Json rounded(std::optional<double> value, int decimals);

} // namespace quorvello::JsonFigure
