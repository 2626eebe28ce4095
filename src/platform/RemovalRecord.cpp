/*
 * Turns the mode settings and the holds into one JSON record and back, and keeps that record in a
 * state file. save() goes through toJson() and load() through fromJson(). of() and modeIn() are
 * counterparts: one copies the three mode fields out of a Config, the other lays them over a
 * Config and leaves its other settings alone.
 */
#include "platform/RemovalRecord.h"

#include "core/JsonRead.h"
#include "platform/StateFiles.h"

#include <cerrno>

namespace quorvello {

StateFiles::Path RemovalRecord::file()
{
    return StateFiles::file("removal.json");
}

RemovalRecord RemovalRecord::of(const Config& settings, std::vector<Hold> holds)
{
    return {settings.mode, settings.alwaysUntil, settings.modeBeforeAlways, std::move(holds)};
}

Config RemovalRecord::modeIn(Config settings) const
{
    settings.mode = mode;
    settings.alwaysUntil = alwaysUntil;
    settings.modeBeforeAlways = modeBeforeAlways;
    return settings;
}

std::optional<RemovalRecord> RemovalRecord::fromJson(const Json& value)
{
    auto holds = JsonRead::requiredMember(value, "holds", Hold::listFromJson);
    const auto settings = Config::fromJson(value);
    std::optional<bool> promptAsked;
    if (!holds || !settings || !JsonRead::optionalMember(value, "promptAsked", promptAsked, JsonRead::boolean))
        return std::nullopt;
    // of() leaves promptAsked at false, so it is set separately.
    auto record = of(*settings, std::move(*holds));
    record.promptAsked = promptAsked.value_or(false);
    return record;
}

Json RemovalRecord::toJson() const
{
    Json value = {{"mode", storedWord(mode)}, {"holds", Hold::listJson(holds)}};
    if (alwaysUntil)
        value["alwaysUntil"] = *alwaysUntil;
    if (modeBeforeAlways)
        value["modeBeforeAlways"] = storedWord(*modeBeforeAlways);
    // Left out when false, which fromJson() reads back as false.
    if (promptAsked)
        value["promptAsked"] = true;
    return value;
}

StoredRemoval RemovalRecord::load()
{
    const auto text = StateFiles::read(file());
    // errno is looked at straight after the failed read. Only ENOENT means there is no file: with
    // EACCES, say, the result is marked unreadable.
    if (!text && errno == ENOENT)
        return {};
    const auto value = text ? JsonText::parse(*text) : std::nullopt;
    auto record = value ? fromJson(*value) : std::nullopt;
    const bool unreadable = !record;
    return {std::move(record), unreadable};
}

bool RemovalRecord::save() const
{
    return StateFiles::writeDurably(JsonText::compact(toJson()), file());
}

void RemovalRecord::remove()
{
    StateFiles::remove(file());
}

} // namespace quorvello
