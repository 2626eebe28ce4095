#pragma once

#include "core/Json.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What AIConnect's operations share between its files; for nobody else.
namespace quorvello::AIConnect {

// The top-level object of an agent's JSON settings file; nothing when the file is missing, cannot be read or holds
// no JSON object.
std::optional<Json> readJSON(const std::filesystem::path& file);

// Edits an agent's JSON settings file: reads its top-level object (an empty one when the file is missing), keeps
// the bytes read in its backup, applies `edit` and writes the object back in place (JsonInPlace: only what changed is
// rewritten; a new file is pretty JSON), replacing the file only while it still holds the bytes read. Gives `done`, or one sentence naming the file's last path component and
// what stopped the edit, the file left as it was.
std::string editJSON(const std::filesystem::path& file, std::string_view done, const std::function<void(Json&)>& edit);

// Removes the program's table and its sub-tables from Codex's config; throws when it cannot be written.
void disconnectCodex();

} // namespace quorvello::AIConnect
