#pragma once

#include "host/LidAngleSensor.h"

#include <memory>
#include <optional>

namespace quorvello {

// The built-in lid-angle sensor, opened for the life of this object, for the menu-bar icon's live lid. Used on the
// main thread.
class LidSensor {
public:
    // Opens the sensor when the machine has one; a failure leaves it without a device and is not reported.
    LidSensor();

    // The machine has a sensor and it could be opened.
    bool hasDevice() const { return device_ != nullptr; }
    // The lid's opening angle in degrees, 0 to 360, read now: the little-endian 16-bit number in bytes 1 and 2 of
    // feature report 1. Nothing without a device, when the read fails or gives fewer than 3 bytes, or above 360.
    std::optional<double> angle() const;

private:
    std::unique_ptr<LidAngleSensor::Device> device_;
};

} // namespace quorvello
