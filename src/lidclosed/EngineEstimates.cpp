#include "engine/Engine.h"

#include <algorithm>

namespace quorvello {

namespace {

// What the Mac draws besides its apps with the lid closed, in W.
constexpr double restOfTheMac = 1.6;

} // namespace

double Engine::closedEstimate() const
{
    const auto draw = drawNow();
    if (lidClosed.get() && holding.get() && draw)
        return *draw;
    // The apps' share joins the model with the per-app energy sample and the lid-closed rules.
    const double estimate = closedDraw->value_or(restOfTheMac);
    if (!lidClosed.get() && draw)
        return std::min(estimate, *draw);
    return estimate;
}

std::optional<double> Engine::hoursLeft(double watts) const
{
    const auto& reading = battery.get();
    if (!reading || !(watts > 0.1))
        return std::nullopt;
    return std::max(0, reading->percent - config->batteryFloor) / 100.0 * fullWh.get() / watts;
}

} // namespace quorvello
