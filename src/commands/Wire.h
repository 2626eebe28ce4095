#pragma once

#include "core/Json.h"
#include "host/MainBundle.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// What the app and the processes that ask it for something share: the request notification, the reply folder and
// the two JSON texts. A request is {"id", "cmd", "args"} as `json` text in the user info "json" of the request
// notification, with "deadline", the Unix seconds when its client stops waiting, from a client that waits; its reply
// is the file "<id>.json" in the reply folder, and the marker "<id>.taken" beside it says whether the app or the
// client that gave up had the request first.
namespace quorvello::Wire {

inline constexpr std::string_view bundleIdentifier = MainBundle::identifier;
inline constexpr std::string_view requestName = "com.zelmorand.Quorvello.request";

// "replies" in the state folder, created private to the user whenever it is missing (a failure is not reported).
std::filesystem::path replyDir();
// The reply file of the request with this identifier, in the reply folder.
std::filesystem::path replyFile(std::string_view id);
// The marker that says who has the request with this identifier, in the reply folder.
std::filesystem::path takenMarker(std::string_view id);
// Settles who has the request with this identifier, once: the app, just before it carries the request out, or its
// client, as it stops waiting. No error for the first to ask, who made the marker; EEXIST (std::errc::file_exists)
// for the other; else why the marker could not be made (the folder cannot be written), and then nobody has it.
std::error_code take(std::string_view id);

// Whether the app answers a request with this identifier: 1 to 64 user-perceived characters, each a letter or a
// number of any script (with its combining marks) or "-". So an identifier never reaches outside the reply folder.
bool isValidId(std::string_view id);

// The value pretty-printed with the keys of every object sorted, text that is not valid UTF-8 replaced. "{}" when
// the value is neither an object nor an array, or holds a number that is infinite or not a number.
std::string json(const Json& value);
// The same checks, on one line without added white space.
std::string compact(const Json& value);

} // namespace quorvello::Wire
