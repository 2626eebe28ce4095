/*
 * Builds the relay's stream and reply addresses by joining text, and shortens the server's address
 * for display. Nothing here checks the result, so callers pass it to isUrl() before sending.
 */
#include "remote/RelayAddress.h"

#include <algorithm>

namespace quorvello::RelayAddress {

namespace {

std::string_view withoutTrailingSlash(std::string_view text)
{
    if (text.ends_with('/'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// The view points into the caller's text. Only one slash goes: "a//" gives "a/".
std::string_view base(std::string_view server)
{
    return withoutTrailingSlash(server);
}

// Server "s/", topics "x,y" and cursor "12" give "s/x,y/json?since=12".
std::string subscribe(std::string_view server, std::string_view topics, const std::optional<std::string>& cursor)
{
    std::string url = std::string(base(server)) + "/" + std::string(topics) + "/json";
    if (cursor)
        url += "?since=" + *cursor;
    return url;
}

std::string publish(std::string_view server, std::string_view topic)
{
    return std::string(base(server)) + "/" + std::string(topic);
}

std::string host(std::string_view server)
{
    constexpr std::string_view scheme = "https://";
    std::string text(server);
    for (auto at = text.find(scheme); at != std::string::npos; at = text.find(scheme, at))
        text.erase(at, scheme.size());
    return std::string(withoutTrailingSlash(text));
}

bool isUrl(std::string_view text)
{
    // Bytes of 0x80 and above fail whether char is signed or not.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c > ' ' && c < '\x7f'; });
}

} // namespace quorvello::RelayAddress
