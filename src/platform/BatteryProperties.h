#pragma once

#include "core/Json.h"

#include <optional>
#include <string_view>

// Reading the battery controller's properties: shared by the battery reading and the whole-machine power sensor.
namespace quorvello::BatteryProperties {

// A property that is an integer (a number with a whole value); nothing when it is missing or of another type.
std::optional<long long> integer(const Json& properties, std::string_view key);
// Watts drawn from the battery: current × voltage while it discharges. The current is "InstantAmperage" when it is
// an integer, else "Amperage", else 0 (mA, negative while discharging); the voltage is "Voltage" (mV). Nothing
// unless the current is negative and the voltage at least 1.
std::optional<double> dischargeWatts(const Json& controller);

} // namespace quorvello::BatteryProperties
