/*
 * Builds the POST request for a phone alert without sending it; the title passes through a
 * header-safe encoding first.
 */
#include "remote/NtfyPush.h"

#include "core/Base64.h"
#include "core/Utf8.h"
#include "platform/NtfyServer.h"

#include <algorithm>

namespace quorvello::NtfyPush {

std::optional<UrlRequest> request(std::string_view topic, std::string_view title, std::string_view body)
{
    // Checked first because the topic goes into the URL as it stands.
    if (!NtfyServer::isTopic(topic))
        return std::nullopt;
    UrlRequest push;
    push.method = "POST";
    push.url = NtfyServer::alertsURL() + "/" + std::string(topic);
    push.headers = {{"Title", titleHeader(title)}, {"Tags", "laptop"}};
    push.body = body;
    push.timeout = timeout;
    return push;
}

std::string titleHeader(std::string_view title)
{
    const std::string plain = Utf8::withoutControls(title);
    const bool ascii =
        std::all_of(plain.begin(), plain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // For example, "Done" is returned unchanged, while "é!" becomes "=?UTF-8?B?w6kh?=".
    if (ascii && plain.find("=?") == std::string::npos)
        return plain;
    return "=?UTF-8?B?" + Base64::encoded(plain) + "?=";
}

} // namespace quorvello::NtfyPush
