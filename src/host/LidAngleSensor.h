#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvello {

// The built-in lid-angle sensor: the HID device of vendor 0x05AC, product 0x8104, primary usage page 0x20 and
// primary usage 0x8A, read through its feature reports.
class LidAngleSensor {
public:
    // The opened device; closed when destroyed.
    class Device {
    public:
        virtual ~Device() = default;
        // The feature report with this id as the device returns it (report id first), at most `length` bytes;
        // nothing when the read fails.
        virtual std::optional<std::vector<std::uint8_t>> featureReport(std::uint8_t reportId, std::size_t length) = 0;
    };

    virtual ~LidAngleSensor() = default;
    // Opens the sensor; nothing when the machine has none or it cannot be opened.
    virtual std::unique_ptr<Device> open() = 0;
};

} // namespace quorvello
