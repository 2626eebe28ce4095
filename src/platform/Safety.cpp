/*
 * Keeps a record of three safety values and holds later settings to it. of() takes the record from
 * settings, save() and load() carry it to and from its file through toJson() and fromJson(), and
 * tighten() changes only the settings that are looser than the record, which itself stays as it
 * is.
 */
#include "platform/Safety.h"

#include "core/JsonRead.h"
#include "platform/StateFiles.h"

namespace quorvello {

std::optional<Safety> Safety::fromJson(const Json& value)
{
    Safety safety;
    // A required value that is missing or of the wrong type fails the whole record; no default
    // steps in for it.
    const auto heatGuard = JsonRead::requiredMember(value, "heatGuard", JsonRead::boolean);
    const auto batteryFloor = JsonRead::requiredMember(value, "batteryFloor", JsonRead::whole<int>);
    if (!heatGuard || !batteryFloor
        || !JsonRead::optionalMember(value, "onlyOnPower", safety.onlyOnPower, JsonRead::boolean))
        return std::nullopt;
    safety.heatGuard = *heatGuard;
    safety.batteryFloor = *batteryFloor;
    return safety;
}

Safety Safety::of(const Config& settings)
{
    return {settings.heatGuard, settings.batteryFloor, settings.onlyOnPower};
}

std::vector<std::string> Safety::tighten(Config& settings) const
{
    std::vector<std::string> phrases;
    if (heatGuard && !settings.heatGuard) {
        settings.heatGuard = true;
        phrases.emplace_back("the heat guard stays on");
    }
    // With 20 in the record, a setting of 10 is raised to 20 and gives a phrase, while 20 or 30 is
    // left alone.
    if (settings.batteryFloor < batteryFloor) {
        settings.batteryFloor = batteryFloor;
        phrases.push_back("the battery limit stays at " + std::to_string(batteryFloor) + "%");
    }
    if (onlyOnPower.value_or(false) && !settings.onlyOnPower) {
        settings.onlyOnPower = true;
        phrases.emplace_back("it still only stays awake on power");
    }
    return phrases;
}

Json Safety::toJson() const
{
    Json value = {{"heatGuard", heatGuard}, {"batteryFloor", batteryFloor}};
    // Left out when absent, not written as false: the two compare as different records, so an
    // absent value has to read back as absent.
    if (onlyOnPower)
        value["onlyOnPower"] = *onlyOnPower;
    return value;
}

std::filesystem::path Safety::file()
{
    return StateFiles::file("safety.json");
}

std::optional<Safety> Safety::load()
{
    const auto text = StateFiles::read(file());
    const auto value = text ? JsonText::parse(*text) : std::nullopt;
    return value ? fromJson(*value) : std::nullopt;
}

bool Safety::save() const
{
    return StateFiles::writeDurably(JsonText::compact(toJson()), file());
}

} // namespace quorvello
