#pragma once

#include "commands/SettingSpec.h"
#include "core/Json.h"
#include "platform/Config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings as commands, the MCP server and the phone read and change them. Changing one from outside can make
// the safety settings stricter but never looser: that is the person's call in the app's own settings.
namespace quorvello::SettingsSchema {

// The 27 settings in their order.
const std::vector<SettingSpec>& all();
// The setting of a key as a caller spells it: case and "-" for "_" do not matter, and a few older names are
// accepted. Nothing for any other key.
const SettingSpec* spec(std::string_view key);
// The four lists of the settings that are changed by commands of their own: objects with "name", "how", "what".
const Json& lists();
// Everything a caller needs to read and change the settings, with the current values of `config`.
Json describe(const Config& config);

// A value read as on or off: a Bool as it is; a number, true unless zero; the texts on, true, yes, 1 and off, false,
// no, 0 in any case (not trimmed). Nothing for anything else.
std::optional<bool> asBool(const Json& value);
// A value read as a whole number: a number (a Bool is 1 or 0), or a text that, trimmed of blanks and tabs and with
// every "%" removed, is a floating-point number. Nothing unless it is finite and below 1,000,000 in magnitude;
// fractions are cut off toward zero.
std::optional<int> asInt(const Json& value);

// A setting that switches one field on and off.
SettingSpec toggle(std::string key, std::string category, std::string description, std::optional<std::string> note,
                   bool Config::*field);

} // namespace quorvello::SettingsSchema
