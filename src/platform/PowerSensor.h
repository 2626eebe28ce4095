#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <optional>

namespace quorvello {

// One reading of what the whole machine draws. A reading without watts always has both counters; a reading
// taken from the battery's current has neither.
struct PowerSample {
    std::optional<double> watts;
    // The battery controller's running total of the system load ("AccumulatedSystemLoad", mW) and the number of
    // updates in it ("SystemLoadAccumulatorCount"): the average watts between two readings is the difference of
    // the totals over the difference of the counts, divided by 1000.
    std::optional<std::int64_t> accumulated;
    std::optional<std::int64_t> count;
    Time at;

    bool operator==(const PowerSample&) const = default;
};

namespace PowerSensor {

// A reading now, from the battery controller's power telemetry, else from the battery's discharge current;
// nothing without a battery controller, usable telemetry or a discharge current.
std::optional<PowerSample> sample();
// Whether a reading now carries the controller's running total, so that a measurement over time can be made.
bool accumulates();

} // namespace PowerSensor

} // namespace quorvello
