/*
 * Reads whole numbers from the controller's properties and derives the discharge power from them.
 */
#include "platform/BatteryProperties.h"

#include "core/JsonRead.h"

namespace quorvello::BatteryProperties {

std::optional<long long> integer(const Json& properties, std::string_view key)
{
    const Json* value = JsonRead::member(properties, key);
    return value ? JsonRead::whole<long long>(*value) : std::nullopt;
}

std::optional<double> dischargeWatts(const Json& controller)
{
    auto current = integer(controller, "InstantAmperage");
    // An instant current of 0 is still a reading, so "Amperage" is not consulted then.
    const long long milliamps = current ? *current : integer(controller, "Amperage").value_or(0);
    const long long millivolts = integer(controller, "Voltage").value_or(0);
    if (milliamps >= 0 || millivolts < 1)
        return std::nullopt;
    // Milliamps times millivolts are microwatts: -1500 mA at 12000 mV gives 18,000,000 / 1,000,000
    // = 18 W.
    return static_cast<double>(-milliamps) * static_cast<double>(millivolts) / 1'000'000.0;
}

} // namespace quorvello::BatteryProperties
