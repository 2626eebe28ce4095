/*
 * Turns the battery controller's raw properties into one reading. Without both capacities there is
 * no reading at all, while the other properties fall back to zero, false or nothing when they are
 * missing.
 */
#include "platform/Battery.h"

#include "core/JsonRead.h"
#include "host/Host.h"
#include "platform/BatteryProperties.h"

namespace quorvello::Battery {

namespace {

using BatteryProperties::integer;

bool flag(const Json& controller, std::string_view key)
{
    const Json* value = JsonRead::member(controller, key);
    return value && JsonRead::boolean(*value) == true;
}

} // namespace

std::optional<BatteryReading> read()
{
    auto controller = Host::current().batteryController->properties();
    if (!controller)
        return std::nullopt;
    auto current = integer(*controller, "CurrentCapacity");
    auto maximum = integer(*controller, "MaxCapacity");
    // A maximum below 1 is refused here, which keeps the division below from dividing by zero.
    if (!current || !maximum || *maximum < 1)
        return std::nullopt;

    BatteryReading reading;
    // Multiplied before dividing, as whole numbers: 4321 of 5000 gives 432100 / 5000 = 86.
    reading.percent = static_cast<int>(*current * 100 / *maximum);
    reading.watts = BatteryProperties::dischargeWatts(*controller).value_or(0);
    reading.onAC = flag(*controller, "ExternalConnected");
    reading.charging = flag(*controller, "IsCharging");
    auto remaining = integer(*controller, "TimeRemaining");
    if (remaining && !reading.onAC && *remaining >= 1 && *remaining <= 5999)
        reading.minutesLeft = static_cast<int>(*remaining);
    return reading;
}

} // namespace quorvello::Battery
