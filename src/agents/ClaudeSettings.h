#pragma once

#include "agents/JsonInPlace.h"
#include "core/Json.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvello {

// A refused read or write of Claude Code's settings, told in one sentence for the person (what()).
class EditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Claude Code's settings file, ~/.claude/settings.json, as "Approve everything", the hooks and their removal edit
// it: read together with the bytes it held, and written back only while it still holds them (compare and swap), so
// a change that another program made in between is never lost. Its messages name "~/.claude/settings.json"
// literally.
namespace AutoApprove {

// The user's home folder + ".claude/settings.json".
std::filesystem::path claudeSettingsFile();

struct ClaudeSettings {
    // The top-level object.
    Json settings = Json::object();
    // The file's bytes as read; nothing when it did not exist.
    std::optional<std::string> bytes;
};

// The settings. A missing file is an empty object without bytes; a file of blanks and line ends only is an empty
// object with its bytes. Throws EditError when the file cannot be read or holds no JSON object; `forRestore`
// chooses the message (putting settings back, or changing them).
ClaudeSettings readClaude(bool forRestore);

// Writes the edit (as `claudeEdit` makes it over `expecting`) while the file still holds exactly `expecting`
// (nothing: while it is still missing), creating ~/.claude when needed; the file is replaced as ForeignFile::replace
// does. Throws EditError when the file changed, appeared, vanished or became unreadable since it was read, and
// writes nothing then; throws the system's error when the folder or the write fails.
void writeClaude(const JsonInPlace::Edited& edit, const std::optional<std::string>& expecting);

// Deletes the settings file (the file a link leads to) while it still holds exactly `expecting`; throws as
// writeClaude does.
void deleteClaude(const std::string& expecting);

// Claude Code's settings as they are written over `bytes`, the file as read: edited in place (JsonInPlace), so that
// only the members that change are rewritten and every other byte stays, and the values that change to what a text
// of `spelled` reads as are written as that text; pretty JSON, "/" not escaped, for a file that was missing or blank.
// With the texts of what the edit replaced (none for a file that was missing), which give it back when they are
// spelled for the edit back. Throws std::domain_error for a number JSON cannot hold (infinite or not a number) and
// for settings that cannot be written over those bytes.
JsonInPlace::Edited claudeEdit(const Json& settings, const std::optional<std::string>& bytes,
                               const JsonInPlace::Texts& spelled = {});

} // namespace AutoApprove
} // namespace quorvello
