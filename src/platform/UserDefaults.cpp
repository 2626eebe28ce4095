#include "platform/UserDefaults.h"

#include "core/Files.h"

namespace quorvello::UserDefaults {

namespace {

Json stored()
{
    auto text = Files::read(file());
    auto parsed = text ? JsonText::parse(*text) : std::nullopt;
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

} // namespace

StateFiles::Path file()
{
    return Files::home() / "Library" / "Preferences" / "com.zelmorand.Quorvello.json";
}

std::optional<Json> value(std::string_view key)
{
    const Json values = stored();
    auto found = values.find(key);
    if (found == values.end())
        return std::nullopt;
    return *found;
}

bool set(std::string_view key, Json value)
{
    Json values = stored();
    // A value stored already leaves the file as it is.
    if (const auto found = values.find(key); found != values.end() && *found == value)
        return true;
    values[std::string(key)] = std::move(value);
    Files::createFolders(file().parent_path());
    return Files::replace(JsonText::pretty(values), file(), 0600, Files::Flush::none);
}

void removeAbandonedTemporaries()
{
    Files::removeAbandonedTemporaries(file().parent_path(), file().filename().string());
}

} // namespace quorvello::UserDefaults
