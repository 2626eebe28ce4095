#include "agents/AgentKind.h"

namespace quorvello {

const AgentKind& AgentKind::claudeApp()
{
    // Never found by process name: the sampler gives it to the app with the Claude app's bundle identifier.
    static const AgentKind kind{
        .id = "claude-app", .name = "Claude app", .executables = {}, .scriptHints = {}, .transcriptDirs = {},
        .idleWatts = 0.12};
    return kind;
}

} // namespace quorvello
