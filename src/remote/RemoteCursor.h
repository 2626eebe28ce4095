#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// remote-cursor in the state folder: the relay time, in whole Unix seconds, of the last command message the phone
// remote saw, from which its next stream starts ("since").
namespace quorvello::RemoteCursor {

std::filesystem::path file();
// The cursor of the file's text: without blanks and line breaks at its ends, 1 to 12 ASCII digits; nothing
// otherwise.
std::optional<std::string> parse(std::string_view text);
// The cursor on disk; nothing when the file is missing or holds none.
std::optional<std::string> read();
// Writes the cursor (digits alone) atomically; a failure is ignored.
void write(const std::string& cursor);
// Deletes the file; errors are ignored.
void remove();

} // namespace quorvello::RemoteCursor
