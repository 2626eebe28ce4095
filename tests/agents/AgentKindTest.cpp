/*
 * Checks how processes, custom agents and watched apps turn into AgentKind values. The first test
 * puts made-up arguments into a fake process table and compares the id that AgentWatcher::match
 * finds for each path. The second fixes parts of the built-in table, the interpreter names and the
 * kinds built at run time, and the session id made from a kind and a pid. The last parses watched
 * apps from JSON and puts them in a hash set.
 */
#include "agents/AgentKind.h"

#include "agents/AgentSession.h"
#include "agents/AgentWatcher.h"
#include "host/Fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace quorvello {
namespace {

TEST(AgentKind, AProcessIsMatchedByItsNameOrByTheScriptAnInterpreterRuns)
{
    struct Case {
        std::string path;
        std::vector<std::string> arguments;
        // The kind's id; empty for none.
        std::string kind;
    };
    // Copilot and amp are matched through a script's path, while a program of that bare name gives
    // no kind. The bun row shows that the argument at index 2 is still looked at; the aider path
    // at index 3 is not.
    const Case cases[] = {
        {"/usr/local/bin/claude", {}, "claude-code"},
        {"/opt/bin/gemini", {}, "gemini"},
        {"/usr/local/bin/cursor-agent", {}, "cursor-agent"},
        {"/usr/local/bin/copilot", {}, ""},
        {"/usr/local/bin/amp", {}, ""},
        {"/usr/bin/node", {"node", "/opt/homebrew/bin/claude"}, "claude-code"},
        {"/usr/bin/node", {"node", "/lib/node_modules/@github/copilot/index.js"}, "copilot"},
        {"/usr/bin/bun", {"bun", "/x/@sourcegraph/amp/main.js", "@openai/codex"}, "codex"},   // the earlier row
        {"/usr/bin/python3.12", {"python3.12", "-m", "aider"}, ""},
        {"/usr/bin/python3.12", {"python3.12", "-m", "aider", "/venv/bin/aider"}, ""},   // past the third argument
        {"/usr/bin/python3.12", {"python3.12", "/venv/lib/aider-chat/main.py"}, "aider"},
        {"/usr/bin/Python", {"Python", "/venv/bin/aider"}, "aider"},
        {"/usr/bin/Python3", {"Python3", "/venv/bin/aider"}, ""},   // no interpreter
        {"/usr/bin/ruby", {"ruby", "/opt/homebrew/bin/claude"}, ""},
    };
    FakeProcessTable table;
    ScopedHost host({.processes = &table});
    for (const Case& c : cases) {
        // The path goes to match directly, so the table has to supply nothing but the arguments of
        // pid 7.
        table.processes[7].arguments = c.arguments;
        const auto kind = AgentWatcher::match(7, c.path);
        EXPECT_EQ(kind ? kind->id : "", c.kind) << c.path << " " << testing::PrintToString(c.arguments);
    }
}

TEST(AgentKind, TheTableAndTheKindsMadeAtRunTime)
{
    // This must stop the test on failure, because the next lines index element 8.
    ASSERT_EQ(AgentKind::all().size(), 9u);
    EXPECT_EQ(AgentKind::all()[8].id, "ollama");
    EXPECT_EQ(AgentKind::all()[8].idleWatts, 0.5);
    for (const auto& [name, interpreter] : {std::pair{"python3.12", true}, {"Python", true}, {"Python3", false},
                                            {"deno", true}, {"nodejs", false}})
        EXPECT_EQ(AgentKind::isInterpreter(name), interpreter) << name;

    // A missing threshold becomes 0.05 W, but an explicit 0.0 is kept as zero and not taken for
    // missing.
    EXPECT_EQ(AgentKind::custom({"Mine", {"mine", "mine-cli"}, std::nullopt}),
              (AgentKind{"custom:Mine", "Mine", {"mine", "mine-cli"}, {}, {}, 0.05}));
    EXPECT_EQ(AgentKind::custom({"Mine", {"mine"}, 0.0}).idleWatts, 0.0);
    EXPECT_EQ(AgentKind::watched({"/Applications/Foo.app", "Foo"}),
              (AgentKind{"app:/Applications/Foo.app", "Foo", {}, {}, {}, 0.15}));
    // No draw exceeds infinity, so power alone cannot make a requester busy.
    EXPECT_TRUE(std::isinf(AgentKind::requester("caffeinate").idleWatts));

    AgentKind changed = AgentKind::custom({"Mine", {"mine"}, 0.1});
    const AgentKind before = AgentKind::custom({"Mine", {"mine"}, std::nullopt});
    EXPECT_NE(changed, before) << "a custom agent whose threshold changed is another kind";
    changed.idleWatts = before.idleWatts;
    // Once the thresholds agree the two kinds are equal, and equal kinds must hash alike to work
    // as keys.
    EXPECT_EQ(std::hash<AgentKind>{}(changed), std::hash<AgentKind>{}(before));

    AgentSession session;
    session.pid = 1234;
    session.kind = AgentKind::watched({"/Applications/Foo.app", "Foo"});
    EXPECT_EQ(session.id(), "app:/Applications/Foo.app#1234");
}

TEST(AgentKind, AWatchedAppNeedsItsIdAndNameAsTexts)
{
    EXPECT_EQ(WatchedApp::fromJson({{"id", "node"}, {"name", "node"}}), (WatchedApp{"node", "node"}));
    EXPECT_EQ(WatchedApp::fromJson({{"id", "node"}}), std::nullopt);
    EXPECT_EQ(WatchedApp::fromJson({{"id", 7}, {"name", "node"}}), std::nullopt);
    // The repeated pair collapses and the name differing in case stays apart, so three entries
    // leave two.
    const std::unordered_set<WatchedApp> watched = {{"node", "node"}, {"node", "node"}, {"node", "Node"}};
    EXPECT_EQ(watched.size(), 2u);
}

} // namespace
} // namespace quorvello
