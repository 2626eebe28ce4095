// What the Mac is expected to draw with the lid closed, and how long the battery lasts at a draw.
#include "engine/Engine.h"

#include <algorithm>

namespace quorvello {

namespace {

// What the Mac draws besides its apps with the lid closed, in W.
constexpr double restOfTheMac = 1.6;

} // namespace

// Measured while closed and held, else the apps under their lid-closed rules and the rest of the Mac, or the draw
// learned with the lid closed in place of that model; with the lid open, never more than the Mac draws now.
double Engine::closedEstimate() const
{
    const auto draw = drawNow();
    if (lidClosed.get() && holding.get() && draw)
        return *draw;
    const auto modelled = [this] {
        double appsShare = 0;
        for (const AppUsage& app : apps.get()) {
            if (app.system)
                continue;
            appsShare += isProtected(app) ? app.watts : app.watts * keptShare(rule(app.bundleID, config->preset, app.name));
        }
        return appsShare + restOfTheMac;
    };
    const double estimate = closedDraw->has_value() ? *closedDraw.get() : modelled();
    if (!lidClosed.get() && draw)
        return std::min(estimate, *draw);
    return estimate;
}

// With the lid shut and the Mac not held awake it is going to sleep: no time is left to count.
std::optional<double> Engine::closedHoursLeft() const
{
    if (lidClosed.get() && !holding.get())
        return std::nullopt;
    return hoursLeft(closedEstimate());
}

std::optional<double> Engine::hoursLeft(double watts) const
{
    const auto& reading = battery.get();
    if (!reading || !(watts > 0.1))
        return std::nullopt;
    return std::max(0, reading->percent - config->batteryFloor) / 100.0 * fullWh.get() / watts;
}

} // namespace quorvello
