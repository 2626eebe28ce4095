#include "remote/RemoteCrypto.h"

#include "commands/Wire.h"
#include "core/Utf8.h"

#include <algorithm>
#include <array>

namespace quorvello::RemoteCrypto {

namespace {

// Bytes of the compact JSON of the whole shaped reply, "panel" included.
constexpr std::size_t budget = 2'800;
constexpr std::size_t mostAgents = 4;
constexpr std::size_t longestWarning = 120;

constexpr std::array<std::string_view, 3> keptReplyKeys = {"ok", "error", "next"};
constexpr std::array<std::string_view, 5> figures = {"savings", "savingsUnclear", "weekLine", "drawLine",
                                                     "figureCaption"};
constexpr std::array<std::string_view, 4> keptSettingKeys = {"key", "type", "allowed", "value"};

// The member of an object, or nothing when there is none (a null counts as a value).
Json* find(Json& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool isListOf(const Json* value, bool (Json::*isKind)() const noexcept)
{
    return value && value->is_array()
           && std::ranges::all_of(*value, [&](const Json& item) { return (item.*isKind)(); });
}

// The object with only the given keys that it has.
Json only(const Json& object, std::span<const std::string_view> keys)
{
    Json kept = Json::object();
    for (const std::string_view key : keys)
        if (const auto found = object.find(key); found != object.end() && !found->is_null())
            kept[std::string(key)] = *found;
    return kept;
}

Json settingsReply(Json out, const Json& reply)
{
    Json rows = Json::array();
    if (const auto settings = reply.find("settings"); settings != reply.end() && isListOf(&*settings, &Json::is_object))
        for (const Json& row : *settings)
            rows.push_back(only(row, keptSettingKeys));
    out["settings"] = std::move(rows);
    return out;
}

// Trims the snapshot in `out["panel"]` step by step while the whole reply is over budget.
void trim(Json& out)
{
    Json& panel = out["panel"];
    const auto over = [&] { return Wire::compact(out).size() > budget; };
    const auto present = [&] { return panel.is_object() && !panel.empty(); };
    const auto list = [&](std::string_view key) { return present() ? find(panel, key) : nullptr; };

    // The suggested apps go first: only the watched ones stay.
    if (Json* watch = list("watch"); over() && isListOf(watch, &Json::is_object)) {
        std::erase_if(watch->get_ref<Json::array_t&>(), [](const Json& entry) {
            const auto on = entry.find("on");
            return on == entry.end() || *on != true;
        });
    }
    if (over() && panel.is_object()) {
        if (Json* agents = list("agents"); isListOf(agents, &Json::is_object) && agents->size() > mostAgents)
            agents->get_ref<Json::array_t&>().resize(mostAgents);
        panel.erase("holds");
    }
    for (const std::string_view figure : figures)
        if (over() && panel.is_object())
            panel.erase(std::string(figure));
    // Then the watched apps, from the end.
    while (over()) {
        Json* watch = list("watch");
        if (!isListOf(watch, &Json::is_object) || watch->empty())
            break;
        watch->erase(watch->size() - 1);
    }
    if (Json* warnings = list("warnings"); over() && isListOf(warnings, &Json::is_string))
        for (Json& warning : *warnings)
            warning = std::string(Utf8::firstCharacters(warning.get_ref<const std::string&>(), longestWarning));
}

} // namespace

Json phoneReply(const Json& reply, Json panel, std::string_view cmd)
{
    Json out = only(reply, keptReplyKeys);
    if (cmd == "schema")
        return settingsReply(std::move(out), reply);
    out["panel"] = std::move(panel);
    trim(out);
    return out;
}

} // namespace quorvello::RemoteCrypto
