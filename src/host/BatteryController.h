#pragma once

#include "core/Json.h"

#include <optional>

namespace quorvello {

// The battery controller: the registry service "AppleSmartBattery".
class BatteryController {
public:
    virtual ~BatteryController() = default;

    // The controller's properties as the platform names them ("CurrentCapacity", "Voltage", "PowerTelemetryData",
    // ...), with the types they have; nothing when the machine has no battery controller.
    virtual std::optional<Json> properties() = 0;
};

} // namespace quorvello
