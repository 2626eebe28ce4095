/*
 * Finds settings by the names callers use, describes them as JSON and reads loosely typed JSON
 * values as a bool or an int. Lookup and description both go over the rows of all(), so a row
 * added there shows up in each. A row carries its own getter and setter: describe calls the getter
 * with the config it was given, and the setter that toggle builds reads its value through asBool.
 */
#include "commands/SettingsSchema.h"

#include "core/Numbers.h"
#include "core/Utf8.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvello::SettingsSchema {

namespace {

// The result is a view into the argument, so it must not outlive the text behind it.
std::string_view trimmedOfBlanksAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Without this exit, a text of blanks alone would reach substr with npos as its start, which
    // throws.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

const SettingSpec* spec(std::string_view key)
{
    // Looked up after lowercasing and replacing "-", so a new alias must be written in lower case
    // with underscores. The lookup is made once, so the right side must be a real key, not another
    // alias. "Battery-Limit" becomes "battery_limit" and then "battery_floor".
    static const std::map<std::string, std::string, std::less<>> aliases = {
        {"screen_off_when_closed", "screen_off"},
        {"screen_off_no_lock", "screen_off"},
        {"low_power_mode", "low_power"},
        {"battery_limit", "battery_floor"},
    };
    std::string wanted = Utf8::lowercased(key);
    std::replace(wanted.begin(), wanted.end(), '-', '_');
    if (auto alias = aliases.find(wanted); alias != aliases.end())
        wanted = alias->second;
    const auto& rows = all();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const SettingSpec& each) { return each.key == wanted; });
    // Points into the list that all() returns, so the caller does not own it.
    return row == rows.end() ? nullptr : &*row;
}

const Json& lists()
{
    // Built on the first call; later calls get the same object.
    static const Json entries = Json::array({
        {
            {"name", "app_rules"},
            {"how", "quorvello rule <app> leave|slow|pause|default  (MCP: quorvello_set_app_rule)"},
            {"what", "Per-app override of the preset while the lid is closed."},
        },
        {
            {"name", "watched_apps"},
            {"how", "quorvello watch <app> / quorvello unwatch <app>  (MCP: quorvello_watch_app)"},
            {"what", "Apps or tools that keep the Mac awake while busy."},
        },
        {
            {"name", "custom_agents"},
            {"how", "MCP: quorvello_add_agent"},
            {"what", "Command-line agents Quorvello doesn't know yet, by executable name."},
        },
        {
            {"name", "track_only"},
            {"how", "phone panel or menu"},
            {"what", "Agents shown but not keeping the Mac awake."},
        },
    });
    return entries;
}

Json describe(const Config& config)
{
    Json settings = Json::array();
    for (const SettingSpec& row : all()) {
        Json entry = {
            {"key", row.key},
            {"type", row.type},
            {"category", row.category},
            {"description", row.description},
            {"value", row.get(config)},
        };
        // "allowed" and "note" are left out, not set to null, when a row has none, so a reader
        // must expect either to be absent.
        if (row.allowed)
            entry["allowed"] = *row.allowed;
        if (row.note)
            entry["note"] = *row.note;
        settings.push_back(std::move(entry));
    }
    return {
        {"settings", std::move(settings)},
        {"lists", lists()},
        {"config_file", StateFiles::file("config.json").string()},
        {"how_to_change",
         "quorvello set <key> <value>, MCP quorvello_set_setting, or edit config.json (camelCase keys, reloads "
         "instantly)."},
    };
}

std::optional<bool> asBool(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Any nonzero number counts as on, so 0.5 is on here although asInt would make it 0. Texts are
    // stricter: "1" is accepted but "2" gives nothing.
    if (value.is_number())
        return value.get<double>() != 0;
    if (!value.is_string())
        return std::nullopt;
    const std::string word = Utf8::lowercased(value.get<std::string>());
    if (word == "on" || word == "true" || word == "yes" || word == "1")
        return true;
    if (word == "off" || word == "false" || word == "no" || word == "0")
        return false;
    return std::nullopt;
}

std::optional<int> asInt(const Json& value)
{
    std::optional<double> number;
    // A JSON bool is not a number to is_number, so it needs its own branch.
    if (value.is_boolean()) {
        number = value.get<bool>() ? 1 : 0;
    } else if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        // The trimmed view looks into a temporary string that is gone after this statement, so it
        // is copied into a string at once.
        std::string text(trimmedOfBlanksAndTabs(value.get<std::string>()));
        std::erase(text, '%');
        number = Numbers::parseDouble(text);
    }
    // Tested before the cast, because converting a double that int cannot hold is undefined. NaN
    // needs the isfinite test, since it would pass the comparison.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 1'000'000)
        return std::nullopt;
    // " 12.9% " ends as 12 and -3.7 as -3.
    return static_cast<int>(std::trunc(*number));
}

// The member pointer lets one function serve any bool of Config. The lambdas capture only that
// pointer and get the config as an argument, so a row is tied to no particular config.
SettingSpec toggle(std::string key, std::string category, std::string description, std::optional<std::string> note,
                   bool Config::*field)
{
    return {
        std::move(key),
        "bool",
        std::vector<std::string>{"on", "off"},
        std::move(category),
        std::move(description),
        std::move(note),
        [field](const Config& config) { return Json(config.*field); },
        [field](Config& config, const Json& value) -> std::optional<std::string> {
            // Takes all that asBool takes, which is more than the "on" and "off" listed as
            // allowed. On failure the config stays untouched and the returned text names the
            // accepted values; an empty optional means success.
            auto on = asBool(value);
            if (!on)
                return "on or off";
            config.*field = *on;
            return std::nullopt;
        },
    };
}

} // namespace quorvello::SettingsSchema
