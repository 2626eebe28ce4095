/*
 * Checks which agents the connect command registers, what it prints and which status it returns.
 * The command asks the fake which agents are installed, calls the matching connect method and
 * prints the returned sentence behind the agent's name. Each table row sets the three installed
 * flags and the target, then compares the status, the whole output and the fake's record of calls.
 */
#include "commands/CliConnect.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quorvello {
namespace {

// Agents found as the test says; each registration is recorded and answers with a sentence.
class FakeAgents : public CLI::AgentLinks {
public:
    FakeAgents(bool claudeCode, bool codex, bool claudeApp)
        : claudeCode_(claudeCode), codex_(codex), claudeApp_(claudeApp)
    {
    }

    bool claudeCodeInstalled() const override { return claudeCode_; }
    bool codexInstalled() const override { return codex_; }
    bool claudeAppInstalled() const override { return claudeApp_; }

    std::string connectClaudeCode() override { return record("claude-code", "Added to Claude Code for all projects."); }
    std::string connectCodex() override { return record("codex", "Could not write ~/.codex/config.toml."); }
    std::string connectClaudeApp() override
    {
        return record("claude-app", "Added to the Claude app. Restart it to pick Quorvello up.");
    }

    // Names in brackets, in the order of the calls, so that a wrong order, a repeated call or a
    // missing one all show in one comparison.
    std::string connected;

private:
    // Notes the call and hands the sentence back unchanged, for the command to print.
    std::string record(const std::string& agent, std::string sentence)
    {
        connected += "[" + agent + "]";
        return sentence;
    }

    bool claudeCode_, codex_, claudeApp_;
};

TEST(CliConnect, ConnectsTheNamedAgentOrEveryAgentFound)
{
    const std::string claudeCode = "Claude Code: Added to Claude Code for all projects.\n";
    const std::string codex = "Codex: Could not write ~/.codex/config.toml.\n";   // a failure still counts
    const std::string claudeApp = "Claude app: Added to the Claude app. Restart it to pick Quorvello up.\n";
    const std::string none = "No agent found. Use: quorvello connect claude | codex | claude-app\n";
    const struct {
        // No target and "all" both mean every agent found. A named agent is connected even when
        // its flag is false, as in the "claude" row, where all three are. Names must match
        // exactly: "Claude" registers nothing and gives status 2.
        std::optional<std::string_view> target;
        bool claudeCode, codex, claudeApp;
        int status;
        std::string out;
        std::string connected;
    } cases[] = {
        {std::nullopt, true, true, true, 0, claudeCode + codex + claudeApp, "[claude-code][codex][claude-app]"},
        {std::nullopt, false, true, false, 0, codex, "[codex]"},
        {std::nullopt, false, false, true, 0, claudeApp, "[claude-app]"},
        {std::nullopt, false, false, false, 2, none, ""},
        {"all", true, false, false, 0, claudeCode, "[claude-code]"},
        {"claude", false, false, false, 0, claudeCode, "[claude-code]"},
        {"claude-code", false, true, true, 0, claudeCode, "[claude-code]"},
        {"codex", true, false, true, 0, codex, "[codex]"},
        {"claude-app", false, false, false, 0, claudeApp, "[claude-app]"},
        {"gemini", true, true, true, 2, none, ""},
        {"Claude", true, true, true, 2, none, ""},
    };
    for (const auto& c : cases) {
        // A new fake for each row, so the record starts empty.
        FakeAgents agents(c.claudeCode, c.codex, c.claudeApp);
        std::ostringstream out;
        const std::string target(c.target.value_or("(none)"));
        // The status tells whether there was an agent to connect, not whether it worked: the Codex
        // sentence reports a failed write and the status is still 0.
        EXPECT_EQ(CLI::connect(c.target, agents, out), c.status) << target;
        EXPECT_EQ(out.str(), c.out) << target;
        EXPECT_EQ(agents.connected, c.connected) << target;
    }
}

} // namespace
} // namespace quorvello
