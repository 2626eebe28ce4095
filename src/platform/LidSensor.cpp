/*
 * Reads the lid angle from a device opened once, asking it for a new report at each call.
 */
#include "platform/LidSensor.h"

#include "host/Host.h"

namespace quorvello {

namespace {

constexpr std::uint8_t angleReport = 1;
constexpr std::size_t reportLength = 8;

} // namespace

LidSensor::LidSensor() : device_(Host::current().lidAngleSensor->open())
{
}

std::optional<double> LidSensor::angle() const
{
    if (!device_)
        return std::nullopt;
    const auto report = device_->featureReport(angleReport, reportLength);
    if (!report || report->size() < 3)
        return std::nullopt;
    // Low byte first: 0x68 and 0x01 give 104 + 256 = 360, the largest angle let through.
    const unsigned degrees = (*report)[1] | (static_cast<unsigned>((*report)[2]) << 8);
    if (degrees > 360)
        return std::nullopt;
    return degrees;
}

} // namespace quorvello
