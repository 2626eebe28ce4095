// The power diagnosis: what the Mac draws and where the figure comes from, what wastes power with the lid closed,
// and what the lid-closed power test measured. Built from the engine and fresh readings; it changes nothing.
#include "engine/Engine.h"

#include "core/JsonFigure.h"
#include "lidclosed/PowerSuspects.h"
#include "platform/PowerSensor.h"

#include <string>

namespace quorvello {

namespace {

const char* const unclearTotal =
    "unclear (the Mac's own load moved too much; run it again when agents are quiet)";
const char* const howToMeasure =
    "quorvello power test (lid closed, about 3-4 minutes): all savings off, on, off, on, each read over a full 30 s "
    "update of the battery controller. --detailed adds each saving on its own (about 1.5 min each). --screen "
    "includes the screen (that locks the Mac).";

Json rounded(std::optional<double> value)
{
    return JsonFigure::rounded(value, 1);
}

// Running (with its progress line), aborted (with the reason), done, or not run yet.
std::string powerTestState(const Engine& engine)
{
    if (engine.powerTestRunning.get()) {
        const auto& progress = engine.powerTestProgress.get();
        return progress && !progress->empty() ? *progress : "running";
    }
    if (const auto& reason = engine.powerTestAborted.get())
        return "aborted: " + *reason;
    if (!engine.powerEffects->empty() || !engine.powerUnclear->empty())
        return "done";
    return "not run yet";
}

} // namespace

// While the lid is closed and the Mac held, the session's own scan of the work no window shows; else a fresh one.
Json Engine::powerReport() const
{
    const BackgroundWork::Found found =
        lidClosed.get() && holding.get() ? background.get() : BackgroundWork::scan(processes());
    Json suspects = PowerSuspects::list(*this, found);

    const bool measured = PowerSensor::accumulates();
    double appsTotal = 0;
    for (const AppUsage& app : apps.get())
        appsTotal += app.watts;
    return {
        {"ok", true},
        {"system_watts", rounded(systemWatts.get())},
        {"measured", measured},
        {"source", measured ? "battery controller (whole Mac, works on the charger)"
                            : "battery discharge (only on battery)"},
        {"lid_closed", lidClosed.get()},
        {"keeping_awake", holding.get()},
        {"learned_open_watts", rounded(openDraw.get())},
        {"learned_closed_watts", rounded(closedDraw.get())},
        {"apps_total_watts", rounded(appsTotal)},
        {"suspects", std::move(suspects)},
        {"power_test", powerTestState(*this)},
        {"measured_total_saving_watts",
         powerUnclear->contains("total") ? Json(unclearTotal) : PowerSuspects::measured(*this, "total")},
        {"measured_closed_watts",
         {{"with_savings", PowerSuspects::measured(*this, "closed_with")},
          {"without_savings", PowerSuspects::measured(*this, "closed_without")}}},
        {"how_to_measure", howToMeasure},
    };
}

} // namespace quorvello
