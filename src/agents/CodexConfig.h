#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Codex's config file as "Approve everything" edits it: read as UTF-8 text and written back only while it still
// holds the text read (compare and swap). The messages name "~/.codex/config.toml" literally, wherever the file
// is. Refusals are SetupError.
namespace quorvello::AutoApprove {

// CODEX_HOME + "config.toml" when that variable is set and not empty (as Codex itself reads it), else the user's
// home folder + ".codex/config.toml"; found afresh at each call.
std::filesystem::path codexURL();

// The text the config holds now: the empty text when the file does not exist, nothing when it cannot be read or is
// not UTF-8.
std::optional<std::string> codexText(const std::filesystem::path& file = codexURL());

// The config's text as codexText gives it. Throws SetupError when it cannot be read or is not UTF-8.
std::string readCodex(const std::filesystem::path& file = codexURL());

// Writes `text` while the file still holds exactly `expecting` (a missing file holds the empty text), creating its
// folder when needed; the file is replaced as ForeignFile::replace does. Throws SetupError, writing nothing, when
// the file changed since or cannot be read now; the system's error when the folder or the write fails.
void writeCodex(std::string_view text, std::string_view expecting, const std::filesystem::path& file = codexURL());

// Deletes the config (the file a link leads to; the link stays) while it still holds exactly `expecting`; throws as
// writeCodex does.
void deleteCodex(std::string_view expecting, const std::filesystem::path& file = codexURL());

} // namespace quorvello::AutoApprove
