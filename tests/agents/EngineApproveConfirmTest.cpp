/*
 * Turns approve-everything on and off through the engine and holds the returned sentence against
 * the engine's status and the settings files. The first test makes the full round for each way of
 * ending, starting from a Claude settings file that must come back equal. The second spoils one
 * file and then the other, and shows that the status is refreshed after a failure as well.
 */
#include "engine/EngineTest.h"

#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "support/Prelude.h"

#include <filesystem>

// The confirmation's two actions on an engine in a temporary home: the sentence each gives, and the status after.
namespace quorvello {
namespace {

using namespace testing::prelude;
using AutoApprove::Ends;
using AutoApprove::Status;

const std::string on = "On. New Claude Code and Codex sessions won't ask.";
const std::string off = "Off. Your previous Claude Code and Codex settings are back.";

struct EngineApproveConfirmTest : testing::EngineTest {
    // CODEX_HOME is unset before the engine starts, so a value from the surrounding environment
    // can't move the Codex file.
    testing::ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    std::shared_ptr<Engine> engine = start(true);

    // Both files as they are now.
    static std::vector<std::string> files()
    {
        return {readText(AutoApprove::claudeSettingsFile()), readText(AutoApprove::codexURL())};
    }
};

TEST_F(EngineApproveConfirmTest, TurningOnSaysSoAlsoWhenItWasOnAlready)
{
    struct Case {
        Ends ends;
        std::optional<Time> endsAt;
        Status status;
    };
    const Case cases[] = {
        {Ends::work, now() + 24h, {true, "Turns off when the next work finishes", std::nullopt}},
        {Ends::time, now() + 8h, {true, "Turns off at 20:00", std::nullopt}},
        {Ends::manual, std::nullopt, {true, "Stays on until you turn it off", std::nullopt}},
    };
    for (const auto& c : cases) {
        writeText(AutoApprove::claudeSettingsFile(), R"({"model": "opus"})");
        EXPECT_EQ(engine->turnApproveOn(c.ends), on);
        EXPECT_EQ(engine->approve.get(), c.status);
        EXPECT_EQ(AutoApprove::readJournal()->endsAt, c.endsAt);
        const auto turnedOn = files();
        // The second call asks for a manual ending, yet files and status stay as they were: while
        // it is on, the first choice holds.
        EXPECT_EQ(engine->turnApproveOn(Ends::manual), on) << "already on";
        EXPECT_EQ(files(), turnedOn);
        EXPECT_EQ(engine->approve.get(), c.status);

        EXPECT_EQ(engine->turnApproveOff(), off);
        EXPECT_EQ(engine->approve.get(), Status{});
        EXPECT_EQ(Json::parse(readText(AutoApprove::claudeSettingsFile())), Json::parse(R"({"model": "opus"})"));
    }
    EXPECT_EQ(engine->turnApproveOff(), off) << "nothing on";
    EXPECT_EQ(engine->approve.get(), Status{});
}

TEST_F(EngineApproveConfirmTest, AFailureIsTheSentenceAndTheStatusFollowsItAllTheSame)
{
    const Status stale{true, "Stays on until you turn it off", std::nullopt};
    writeText(AutoApprove::claudeSettingsFile(), "{\"model\": ");
    // Says on while nothing is on, so the failed call has to replace it and can't merely leave it
    // alone.
    engine->approve = stale;
    EXPECT_EQ(engine->turnApproveOn(Ends::work),
              "Couldn't read ~/.claude/settings.json (it isn't plain JSON), so nothing was changed.");
    EXPECT_EQ(engine->approve.get(), Status{});
    EXPECT_FALSE(AutoApprove::isOn());

    writeText(AutoApprove::claudeSettingsFile(), "{}");
    ASSERT_EQ(engine->turnApproveOn(Ends::work), on);
    std::filesystem::remove(AutoApprove::codexURL());
    // A directory can't be read as a file, so turning off fails at the Codex half, and the status
    // must stay on with the reason.
    std::filesystem::create_directory(AutoApprove::codexURL());
    const std::string unreadable = "Couldn't read ~/.codex/config.toml to put it back.";
    EXPECT_EQ(engine->turnApproveOff(), unreadable + " Approve everything may still be on; Quorvello keeps trying.");
    EXPECT_EQ(engine->approve.get(), (Status{true, "Couldn't put your settings back yet", unreadable}));
}

} // namespace
} // namespace quorvello
