/*
 * Builds the descriptions by which the sampler recognises agents and judges whether they are busy.
 * The fixed kinds are tables made on first use and handed out by reference, while kinds for
 * watched apps, custom agents and requesters are built anew on each call, with an id prefix that
 * keeps them apart from the table's ids. The hash at the end lets kinds serve as keys in unordered
 * containers.
 */
#include "agents/AgentKind.h"

#include "core/Hash.h"

#include <limits>

namespace quorvello {

namespace {

AgentKind agent(std::string id, std::string name, std::set<std::string> executables,
                std::vector<std::string> scriptHints, std::vector<std::string> transcriptDirs = {},
                double idleWatts = 0.02)
{
    // Positional, so the order must follow the fields as AgentKind declares them.
    return {std::move(id),          std::move(name),           std::move(executables),
            std::move(scriptHints), std::move(transcriptDirs), idleWatts};
}

} // namespace

const std::vector<AgentKind>& AgentKind::all()
{
    // AgentWatcher::match tries the executables of every row before any script hint, so a hint
    // matters only for an interpreter: node run with "@openai/codex" in its first three arguments
    // gives "codex".
    static const std::vector<AgentKind> kinds = {
        agent("claude-code", "Claude Code", {"claude"}, {"@anthropic-ai/claude-code", "/claude-code/", "/bin/claude"},
              {".claude/projects"}),
        agent("codex", "Codex", {"codex"}, {"@openai/codex", "/bin/codex"}, {".codex/sessions"}),
        agent("gemini", "Gemini CLI", {"gemini"}, {"@google/gemini-cli", "/bin/gemini"}, {".gemini/tmp"}),
        agent("cursor-agent", "Cursor Agent", {"cursor-agent"}, {"cursor-agent"}),
        agent("opencode", "OpenCode", {"opencode"}, {"opencode-ai"}),
        agent("aider", "Aider", {"aider"}, {"/bin/aider", "aider-chat"}),
        // Run by an interpreter only: no executable of their own.
        agent("copilot", "Copilot CLI", {}, {"@github/copilot"}),
        agent("amp", "Amp", {}, {"@sourcegraph/amp"}),
        // A model server rather than an agent: busy only well above idle.
        agent("ollama", "Ollama", {"ollama"}, {}, {}, 0.5),
    };
    return kinds;
}

const AgentKind& AgentKind::claudeApp()
{
    // Never found by process name: the sampler gives it to the app with the Claude app's bundle identifier.
    static const AgentKind kind = agent("claude-app", "Claude app", {}, {}, {}, 0.12);
    return kind;
}

const std::set<std::string>& AgentKind::interpreters()
{
    // The prefix test in isInterpreter is case-sensitive, so "Python" needs its own entry here.
    static const std::set<std::string> names = {"node", "bun", "deno", "python", "python3", "Python"};
    return names;
}

bool AgentKind::isInterpreter(std::string_view processName)
{
    return processName.starts_with("python") || interpreters().contains(std::string(processName));
}

AgentKind AgentKind::watched(const WatchedApp& app)
{
    return agent(std::string(watchedPrefix) + app.id, app.name, {}, {}, {}, 0.15);
}

AgentKind AgentKind::custom(const CustomAgent& agent)
{
    // The parameter hides the helper function agent(), so the fields are filled in directly.
    return {std::string(customPrefix) + agent.name,
            agent.name,
            {agent.executables.begin(), agent.executables.end()},
            {},
            {},
            agent.idleWatts.value_or(0.05)};
}

AgentKind AgentKind::requester(const std::string& processName)
{
    // The sampler asks whether idleWatts < watts, which no finite power passes against infinity;
    // it sets a requester's lastActive itself.
    return agent(std::string(requestPrefix) + processName, processName, {}, {}, {},
                 std::numeric_limits<double>::infinity());
}

} // namespace quorvello

std::size_t std::hash<quorvello::AgentKind>::operator()(const quorvello::AgentKind& kind) const noexcept
{
    using quorvello::Hash::combine;
    // Mixes in the same fields that the defaulted equality compares, so equal kinds hash alike.
    std::size_t seed = 0;
    combine(seed, kind.id);
    combine(seed, kind.name);
    combine(seed, quorvello::Hash::ofRange(kind.executables));
    combine(seed, quorvello::Hash::ofRange(kind.scriptHints));
    combine(seed, quorvello::Hash::ofRange(kind.transcriptDirs));
    combine(seed, kind.idleWatts);
    return seed;
}
