#include "platform/UserDefaults.h"

#include "core/Files.h"

#include <map>

namespace quorvello::UserDefaults {

namespace {

Json stored()
{
    auto text = Files::read(file());
    auto parsed = text ? JsonText::parse(*text) : std::nullopt;
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// The values kept in memory, by the file they belong to (the home may change in a test).
Json& kept()
{
    static std::map<StateFiles::Path, Json> unwritten;
    auto [at, added] = unwritten.try_emplace(file(), Json::object());
    return at->second;
}

// The file with `values` written over the stored ones; the values kept go with them once written.
bool write(const Json& values)
{
    Json all = stored();
    const Json before = all;
    all.update(values);
    // Values stored already leave the file as it is.
    if (all != before) {
        Files::createFolders(file().parent_path());
        if (!Files::replace(JsonText::pretty(all), file(), 0600, Files::Flush::none))
            return false;
    }
    kept() = Json::object();
    return true;
}

} // namespace

StateFiles::Path file()
{
    return Files::home() / "Library" / "Preferences" / "com.zelmorand.Quorvello.json";
}

std::optional<Json> value(std::string_view key)
{
    if (const Json& memory = kept(); memory.contains(key))
        return memory.at(std::string(key));
    const Json values = stored();
    auto found = values.find(key);
    if (found == values.end())
        return std::nullopt;
    return *found;
}

bool set(std::string_view key, Json value)
{
    Json values = kept();
    values[std::string(key)] = std::move(value);
    return write(values);
}

void keep(std::string_view key, Json value)
{
    kept()[std::string(key)] = std::move(value);
}

bool writeKept()
{
    return kept().empty() || write(kept());
}

void removeAbandonedTemporaries()
{
    Files::removeAbandonedTemporaries(file().parent_path(), file().filename().string());
}

} // namespace quorvello::UserDefaults
