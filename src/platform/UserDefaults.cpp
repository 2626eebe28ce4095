#include "platform/UserDefaults.h"

#include "core/Files.h"
#include "core/Text.h"

#include <cerrno>
#include <map>

namespace quorvello::UserDefaults {

namespace {

// The values stored: none when the file is missing, empty or holds JSON that is no object. Nothing when it could not
// be read for another reason, which may pass (too many open files, an I/O error), or holds a text that is no JSON (a
// hand edit that lost a brace): the values in it are unknown then, and the file must not be written over.
std::optional<Json> stored()
{
    auto text = StateFiles::read(file());
    if (!text)
        return errno == ENOENT ? std::optional(Json::object()) : std::nullopt;
    if (Text::trimmed(*text).empty())
        return Json::object();
    auto parsed = JsonText::parse(*text);
    if (!parsed)
        return std::nullopt;
    return parsed->is_object() ? *parsed : Json::object();
}

// The values kept in memory, by the file they belong to (the home may change in a test).
Json& kept()
{
    static std::map<StateFiles::Path, Json> unwritten;
    auto [at, added] = unwritten.try_emplace(file(), Json::object());
    return at->second;
}

// The file with `values` written over the stored ones; the values kept go with them once written. Only a file that
// was read, or that does not exist, is written.
bool write(const Json& values)
{
    const auto before = stored();
    if (!before)
        return false;
    Json all = *before;
    all.update(values);
    // Values stored already leave the file as it is.
    if (all != *before) {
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
    const Json values = stored().value_or(Json::object());
    auto found = values.find(key);
    if (found == values.end())
        return std::nullopt;
    return *found;
}

bool set(std::string_view key, Json value)
{
    keep(key, std::move(value));
    return writeKept();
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
