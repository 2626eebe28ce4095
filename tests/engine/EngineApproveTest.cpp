#include "engine/EngineTest.h"

#include "agents/ApproveWindow.h"
#include "platform/Setup.h"

namespace quorvello {
namespace {

using testing::EngineTest;

using namespace std::chrono_literals;

const std::string title = "Approve everything is off";
const std::string notPutBack = "Couldn't put your Claude Code and Codex settings back yet; Quorvello keeps trying.";

// A window that ends with the work or at a time, as the record keeps it; a put-back that fails stores its problem.
struct FakeWindow final : AutoApprove::Window {
    bool on = true;
    bool endsWithWork = false;
    std::optional<Time> endsAt;
    bool seen = false;
    std::optional<std::string> stored;
    bool putBackFails = false;
    int marks = 0;
    int turnOffs = 0;

    bool isOn() const override { return on; }
    std::optional<std::string> endsLine() const override
    {
        if (stored)
            return "Couldn't put your settings back yet";
        if (endsWithWork)
            return seen ? "Turns off when the work finishes" : "Turns off when the next work finishes";
        return "Turns off at 12:30";
    }
    std::optional<std::string> problem() const override { return on ? stored : std::nullopt; }
    bool sawWork() const override { return seen; }
    void markWork() override
    {
        ++marks;
        seen = seen || (endsWithWork && !stored);
    }
    std::optional<std::string> expiry(bool holdingForWork, Time now) const override
    {
        if (stored)
            return std::string(AutoApprove::retry);
        if (endsAt && now >= *endsAt)
            return endsWithWork ? "No work started for a day" : "Its time was up";
        if (endsWithWork && seen && !holdingForWork)
            return "The work finished";
        return std::nullopt;
    }
    void turnOff() override
    {
        ++turnOffs;
        if (putBackFails) {
            stored = "Couldn't write ~/.claude/settings.json";
            throw SetupError("Couldn't write ~/.claude/settings.json. Approve everything may still be on; Quorvello "
                             "keeps trying.");
        }
        on = false;
        stored.reset();
    }
};

struct EngineApproveTest : EngineTest {
    FakeWindow window;
    AutoApprove::ScopedWindow scope{window};
    std::vector<Engine::Note> noted;

    std::shared_ptr<Engine> started(bool passive = false)
    {
        auto engine = start(passive);
        engine->onNote = [this](const std::string& t, const std::string& body) { noted.push_back({t, body}); };
        return engine;
    }
    // An agent at work just now, which keeps the engine holding for work for the quiet minutes.
    void working(Engine& engine) const { engine.lastWork = Engine::AgentSighting{now(), "Codex"}; }
    void ticks(int count) { loop.advance(count * 2s); }
};

TEST_F(EngineApproveTest, OffOrInAPassiveEngineTheCheckOnlyRefreshesTheStatus)
{
    window.on = false;
    auto engine = started();
    engine->approve = AutoApprove::Status{true, "Stays on until you turn it off", "Its record is damaged"};
    engine->checkApprove();
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});

    window.on = true;
    window.endsAt = now() - 1s;
    auto passive = started(true);
    EXPECT_EQ(passive->approve.get(), (AutoApprove::Status{true, "Turns off at 12:30", std::nullopt}));
    working(*passive);
    window.stored = "Its record is damaged";
    passive->checkApprove();
    EXPECT_EQ(passive->approve.get(),
              (AutoApprove::Status{true, "Couldn't put your settings back yet", "Its record is damaged"}));
    EXPECT_EQ(window.marks + window.turnOffs, 0);
    EXPECT_TRUE(noted.empty());
}

TEST_F(EngineApproveTest, AWindowEndingWithTheWorkMarksItOnceAndEndsOnceItStops)
{
    window.endsWithWork = true;
    auto engine = started();
    ticks(10);
    EXPECT_EQ(window.marks, 0) << "no work yet";
    EXPECT_EQ(engine->approve->endsLine, "Turns off when the next work finishes");

    working(*engine);
    ticks(5);
    EXPECT_EQ(window.marks, 1);
    EXPECT_EQ(engine->approve->endsLine, "Turns off when the work finishes") << "refreshed after marking";
    working(*engine);
    ticks(5);
    EXPECT_EQ(window.marks, 1) << "work already seen";
    EXPECT_EQ(window.turnOffs, 0) << "still at work";

    engine->lastWork = std::nullopt;
    ticks(5);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});
    ticks(10);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, "The work finished, so Claude Code and Codex ask before acting again."}}));
}

TEST_F(EngineApproveTest, ATimedWindowEndsAtItsTimeWhileAgentsWork)
{
    window.endsAt = now() + 30s;
    auto engine = started();
    working(*engine);
    ticks(14);
    EXPECT_TRUE(engine->approve->on);
    ticks(1);
    EXPECT_FALSE(engine->approve->on) << "the first check at its end";
    EXPECT_TRUE(engine->workReason());
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, "Its time was up, so Claude Code and Codex ask before acting again."}}));
}

TEST_F(EngineApproveTest, AFailedPutBackIsToldOnceAndTriedAgainSilentlyUntilItWorks)
{
    window.endsAt = now();
    window.putBackFails = true;
    auto engine = started();
    ticks(5);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_EQ(engine->approve.get(), (AutoApprove::Status{true, "Couldn't put your settings back yet",
                                                          "Couldn't write ~/.claude/settings.json"}));
    ticks(10);
    EXPECT_EQ(window.turnOffs, 3) << "every fifth tick";
    EXPECT_EQ(noted, (std::vector<Engine::Note>{{title, notPutBack}}));

    window.putBackFails = false;
    ticks(5);
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});
    EXPECT_EQ(noted.back(),
              (Engine::Note{title, "Your Claude Code and Codex settings are back, so Claude Code and Codex ask before "
                                   "acting again."}));
    EXPECT_EQ(noted.size(), 2u);
}

TEST_F(EngineApproveTest, WithoutANotifierTheNoteIsDroppedNotQueued)
{
    window.endsAt = now();
    auto engine = start(false);
    ticks(5);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_FALSE(engine->approve->on);
    EXPECT_TRUE(engine->pendingNotes->empty());
}

} // namespace
} // namespace quorvello
