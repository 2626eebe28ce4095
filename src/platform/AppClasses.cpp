/*
 * Holds the fixed tables that sort apps into media and call apps and agent services. The two sets
 * answer by exact bundle identifier, while isAgentService searches a display name for known words.
 */
#include "platform/AppClasses.h"

#include "core/Utf8.h"

#include <algorithm>
#include <array>

namespace quorvello::AppClasses {

const std::set<std::string, std::less<>>& mediaAndCalls()
{
    // Built on the first call and shared by later ones, so callers get a reference and no copy.
    // std::less<> lets a std::string_view be looked up without building a string.
    static const std::set<std::string, std::less<>> ids = {
        "com.apple.Music",    "com.spotify.client",   "com.apple.podcasts",
        "com.apple.TV",       "org.videolan.vlc",     "com.colliderli.iina",
        "us.zoom.xos",        "com.microsoft.teams2", "com.apple.FaceTime",
        "com.tinyspeck.slackmacgap.huddle",           "com.apple.VoiceMemos",
    };
    return ids;
}

const std::set<std::string, std::less<>>& agentServices()
{
    static const std::set<std::string, std::less<>> ids = {
        "com.docker.docker",         "dev.kdrag0n.MacVirt",        "com.electron.ollama",
        "ai.elementlabs.lmstudio",   "com.postgresapp.Postgres2",  "com.google.Chrome",
        "com.apple.Safari",          "company.thebrowser.Browser", "org.mozilla.firefox",
        "com.brave.Browser",         "com.microsoft.edgemac",      "com.apple.dt.Xcode",
        "com.utmapp.UTM",            "com.parallels.desktop.console",
    };
    return ids;
}

bool isAgentService(std::string_view name)
{
    static constexpr std::array<std::string_view, 8> words = {"Docker", "OrbStack", "Ollama", "LM Studio",
                                                              "Postgres", "Redis", "UTM", "Parallels"};
    // A word counts wherever it stands in the name, so "docker desktop" matches through "Docker".
    return std::ranges::any_of(words, [&](std::string_view word) { return Utf8::containsIgnoringCase(name, word); });
}

} // namespace quorvello::AppClasses
