#pragma once

#include "core/Json.h"
#include "platform/Config.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// One setting of the snake_case vocabulary in which commands, the MCP server and the phone read and change
// settings.
struct SettingSpec {
    std::string key;
    // "enum", "bool", "int" or "string".
    std::string type;
    // The values as shown to callers; one range text ("0-80") for a number.
    std::optional<std::vector<std::string>> allowed;
    // The heading the setting belongs to.
    std::string category;
    std::string description;
    // An extra rule for agents.
    std::optional<std::string> note;
    // The current value: a text, a Bool or a number.
    std::function<Json(const Config&)> get;
    // Applies a value given as a text, a number or a Bool. Nothing on success; otherwise the phrase that says what
    // the setting needs (the caller writes "<key> needs <phrase>"), and the record is left as it was.
    std::function<std::optional<std::string>(Config&, const Json&)> set;
};

} // namespace quorvello
