#pragma once

#include "core/Clock.h"
#include "host/UrlSession.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The phone alerts' push: one POST of plain text to a topic of the ntfy server, titled, tagged "laptop".
namespace quorvello::NtfyPush {

inline constexpr Duration timeout = std::chrono::seconds(15);

// The request that pushes the alert to the topic at NtfyServer::alertsURL(); nothing for a text that is no topic
// (NtfyServer::isTopic).
std::optional<UrlRequest> request(std::string_view topic, std::string_view title, std::string_view body);
// The "Title" header's value for a title: without control characters, so that a title can add no header, and as
// one RFC 2047 word ("=?UTF-8?B?...?=", which the server decodes) when it holds anything but ASCII or an "=?" that
// the server would take for the start of such a word. Every title arrives as written, less its control characters.
std::string titleHeader(std::string_view title);

} // namespace quorvello::NtfyPush
