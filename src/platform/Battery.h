#pragma once

#include <optional>

namespace quorvello {

// One reading of the battery controller.
struct BatteryReading {
    // Current capacity × 100 / maximum capacity, rounded down.
    int percent = 0;
    // Drawn from the battery while it discharges; 0 otherwise.
    double watts = 0;
    // An external power source is connected.
    bool onAC = false;
    bool charging = false;
    // The controller's estimate of the minutes left, only on battery and only from 1 to 5999.
    std::optional<int> minutesLeft;

    bool operator==(const BatteryReading&) const = default;

    // Not charging and drawing more than 0.3 W.
    bool draining() const { return !charging && watts > 0.3; }
    // On the charger without draining: the charger covers the load. The safety rules apply only off power.
    bool onPower() const { return onAC && !draining(); }
};

namespace Battery {

// One reading now, or nothing when the machine has no battery controller or it lacks either capacity.
std::optional<BatteryReading> read();

} // namespace Battery

} // namespace quorvello
