#pragma once

#include "platform/CustomAgent.h"
#include "platform/WatchedApp.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// One kind of thing whose work can keep the Mac awake: a command-line agent, the Claude app, a watched app, a
// custom agent or a process that asked the system to stay awake. Run-time kinds carry the id prefixes "app:",
// "custom:" and "request:". Two kinds are equal only when every field is.
struct AgentKind {
    std::string id;
    // Shown to the person.
    std::string name;
    // Process names that identify the kind directly.
    std::set<std::string> executables;
    // Texts looked for in an interpreter's first arguments.
    std::vector<std::string> scriptHints;
    // Folders under the home folder whose newest change shows that the agent works.
    std::vector<std::string> transcriptDirs;
    // The kind's processes count as busy only above this many watts.
    double idleWatts = 0;

    bool operator==(const AgentKind&) const = default;

    static constexpr std::string_view watchedPrefix = "app:";
    static constexpr std::string_view customPrefix = "custom:";
    static constexpr std::string_view requestPrefix = "request:";
    // The Claude desktop app's bundle identifier.
    static constexpr std::string_view claudeAppBundleId = "com.anthropic.claudefordesktop";

    // The command-line agents recognised by themselves, in the order they are matched: the first that fits wins.
    static const std::vector<AgentKind>& all();
    // The Claude desktop app, which the setting countClaudeApp decides about.
    static const AgentKind& claudeApp();
    // Script hosts whose first arguments are searched for script hints.
    static const std::set<std::string>& interpreters();
    // A process name among the interpreters, or one that begins with "python" (python3.12).
    static bool isInterpreter(std::string_view processName);

    // The kind of a watched app: "app:" and its id, its name, busy above 0.15 W.
    static AgentKind watched(const WatchedApp& app);
    // The kind of a custom agent: "custom:" and its name, its executables, busy above its idle watts (0.05 W
    // when it has none).
    static AgentKind custom(const CustomAgent& agent);
    // The kind of a process that holds a power assertion against sleep: "request:" and its name; never busy by
    // power.
    static AgentKind requester(const std::string& processName);
};

} // namespace quorvello

template <>
struct std::hash<quorvello::AgentKind> {
    std::size_t operator()(const quorvello::AgentKind& kind) const noexcept;
};
