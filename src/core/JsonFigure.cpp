/*
 * Turns an optional figure into a JSON number or null, testing for a finite result after the
 * rounding.
 */
#include "core/JsonFigure.h"

#include "core/Numbers.h"

#include <cmath>

namespace quorvello::JsonFigure {

Json rounded(std::optional<double> value, int decimals)
{
    if (!value)
        return nullptr;
    const double figure = Numbers::rounded(*value, std::pow(10.0, decimals));
    return std::isfinite(figure) ? Json(figure) : Json();
}

} // namespace quorvello::JsonFigure
