#include "hostlinux/LinuxServices.h"

#include "machine/StateCache.h"

#include <algorithm>

namespace quorvello {

namespace {

// The machine's sensor answers feature report 1 with the bytes of its "lidSensor" record.
constexpr std::uint8_t angleReport = 1;

class MachineLidDevice final : public LidAngleSensor::Device {
public:
    std::optional<std::vector<std::uint8_t>> featureReport(std::uint8_t reportId, std::size_t length) override
    {
        const auto state = StateCache::current();
        const Json* report = state ? state->lidSensorReport() : nullptr;
        if (!report || !report->is_array() || state->knob("lidSensor.read") || reportId != angleReport)
            return std::nullopt;
        std::vector<std::uint8_t> bytes;
        for (const Json& byte : *report) {
            // A device gives bytes: anything else in the record is a report that cannot be read.
            if (!byte.is_number_unsigned() || byte.get<unsigned>() > 0xFF)
                return std::nullopt;
            bytes.push_back(byte.get<std::uint8_t>());
        }
        bytes.resize(std::min(bytes.size(), length));
        return bytes;
    }
};

} // namespace

std::unique_ptr<LidAngleSensor::Device> LinuxLidAngleSensor::open()
{
    const auto state = StateCache::current();
    if (!state || !state->lidSensorReport() || state->knob("lidSensor.open"))
        return nullptr;
    return std::make_unique<MachineLidDevice>();
}

} // namespace quorvello
