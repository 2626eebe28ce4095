/*
 * Chooses the base address for phone alerts and checks topic names against a fixed alphabet and
 * length.
 */
#include "platform/NtfyServer.h"

#include "host/SystemPaths.h"

#include <algorithm>
#include <cstdlib>

namespace quorvello::NtfyServer {

const std::string& publicURL()
{
    static const std::string url = "https://" + std::string(publicHost);
    return url;
}

std::string alertsURL()
{
    const char* other = std::getenv(testServerVariable);
    // The variable is looked up at each call, and one that is set but empty counts as not set.
    // With the root at "/" its value is ignored.
    if (other && *other && SystemPaths::root() != "/")
        return other;
    return publicURL();
}

bool isTopic(std::string_view text)
{
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), allowed);
}

} // namespace quorvello::NtfyServer
