#pragma once

#include <set>
#include <string>
#include <vector>

namespace quorvello {

// One kind of thing whose work can keep the Mac awake: a command-line agent, the Claude app, a watched app, a
// custom agent or a process that asked the system to stay awake. Run-time kinds carry the id prefixes "app:",
// "custom:" and "request:".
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

    // The Claude desktop app, which the setting countClaudeApp decides about.
    static const AgentKind& claudeApp();
};

} // namespace quorvello
