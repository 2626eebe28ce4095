/*
 * Makes one power reading from the battery controller's properties, trying the best source first:
 * the present system load, then the two running counters alone, then the battery's discharge.
 * accumulates() takes a whole reading just to see whether it carries the total.
 */
#include "platform/PowerSensor.h"

#include "core/JsonRead.h"
#include "host/Host.h"
#include "platform/BatteryProperties.h"

namespace quorvello::PowerSensor {

std::optional<PowerSample> sample()
{
    const Host& host = Host::current();
    auto controller = host.batteryController->properties();
    if (!controller)
        return std::nullopt;
    const Time now = host.clock->now();

    const Json* telemetry = JsonRead::member(*controller, "PowerTelemetryData");
    if (telemetry && telemetry->is_object()) {
        const Json* loadValue = JsonRead::member(*telemetry, "SystemLoad");
        // A load that is missing or no number counts as 0, which is treated below as no load
        // reading.
        const double milliwatts = loadValue ? JsonRead::number(*loadValue).value_or(0) : 0;
        auto accumulated = BatteryProperties::integer(*telemetry, "AccumulatedSystemLoad");
        auto count = BatteryProperties::integer(*telemetry, "SystemLoadAccumulatorCount");
        if (milliwatts > 0)
            return PowerSample{milliwatts / 1000, accumulated, count, now};
        // Both counters are needed here, because an average over time divides one difference by
        // the other.
        if (accumulated && count)
            return PowerSample{std::nullopt, accumulated, count, now};
    }
    if (auto watts = BatteryProperties::dischargeWatts(*controller))
        return PowerSample{watts, std::nullopt, std::nullopt, now};
    return std::nullopt;
}

bool accumulates()
{
    const auto reading = sample();
    return reading && reading->accumulated;
}

} // namespace quorvello::PowerSensor
