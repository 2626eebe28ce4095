#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>

namespace quorvello {

// How hot the machine runs, in the system's four levels, in this order.
enum class ThermalState { nominal, fair, serious, critical };

// The process's view of the machine's thermal state.
class ThermalMonitor {
public:
    virtual ~ThermalMonitor() = default;

    virtual ThermalState thermalState() = 0;
    // Registers for the system's notice that the thermal state changed: `onChange` runs on the loop's thread for
    // each one. Nothing when the registration cannot be made.
    virtual std::unique_ptr<Registration> watchThermalState(Loop& loop, std::function<void()> onChange) = 0;
};

} // namespace quorvello
