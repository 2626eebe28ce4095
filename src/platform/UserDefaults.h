#pragma once

#include "core/Json.h"
#include "platform/StateFiles.h"

#include <optional>
#include <string_view>

// The app's user defaults: small values kept across launches under the system's key names ("fullWh",
// "onboardingDone", ...), in one JSON object in "$HOME/Library/Preferences/com.zelmorand.Quorvello.json".
// A file that is missing, unreadable, empty or JSON that is no object holds no values; one that exists but could not
// be read, or holds a text that is no JSON, is never written over. As the system's defaults store does, values that
// change often and matter little (the learned figures) may be kept in memory and written with the next write. Used on
// the main thread.
namespace quorvello::UserDefaults {

StateFiles::Path file();
// The value under the key: the one kept in memory, else the one stored; nothing when there is none.
std::optional<Json> value(std::string_view key);
// Stores the value under the key, replacing the file whole (private to the user, 0600) with the values kept in memory
// besides, unless it holds all of them already; false when it cannot be written, or exists but cannot be read. The
// value is then kept in memory with the others, for the next write.
bool set(std::string_view key, Json value);
// Keeps the value under the key in memory only, for the next write (set, or writeKept).
void keep(std::string_view key, Json value);
// Writes the values kept in memory, as set does; true when none are left unwritten.
bool writeKept();
// Deletes the temporary files of the file that writes cut short by a crash left beside it.
void removeAbandonedTemporaries();

} // namespace quorvello::UserDefaults
