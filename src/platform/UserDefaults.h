#pragma once

#include "core/Json.h"
#include "platform/StateFiles.h"

#include <optional>
#include <string_view>

// The app's user defaults: small values kept across launches under the system's key names ("fullWh",
// "onboardingDone", ...), in one JSON object in "$HOME/Library/Preferences/com.zelmorand.Quorvello.json".
// A file that is missing, unreadable or not an object holds no values. Used on the main thread.
namespace quorvello::UserDefaults {

StateFiles::Path file();
// The value stored under the key, as stored; nothing when there is none.
std::optional<Json> value(std::string_view key);
// Stores the value under the key, replacing the file whole (private to the user, 0600), unless it holds that value
// already; false when it cannot be written.
bool set(std::string_view key, Json value);
// Deletes the temporary files of the file that writes cut short by a crash left beside it.
void removeAbandonedTemporaries();

} // namespace quorvello::UserDefaults
