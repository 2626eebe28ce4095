#include "platform/RemovalRecord.h"

#include "core/JsonRead.h"
#include "platform/StateFiles.h"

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
    if (!holds || !settings)
        return std::nullopt;
    return of(*settings, std::move(*holds));
}

Json RemovalRecord::toJson() const
{
    Json value = {{"mode", storedWord(mode)}, {"holds", Hold::listJson(holds)}};
    if (alwaysUntil)
        value["alwaysUntil"] = *alwaysUntil;
    if (modeBeforeAlways)
        value["modeBeforeAlways"] = storedWord(*modeBeforeAlways);
    return value;
}

std::optional<RemovalRecord> RemovalRecord::load()
{
    const auto text = StateFiles::read(file());
    const auto value = text ? JsonText::parse(*text) : std::nullopt;
    return value ? fromJson(*value) : std::nullopt;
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
