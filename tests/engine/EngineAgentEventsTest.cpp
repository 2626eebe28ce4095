// The agents' hook events reach an active engine as a notification, which it answers at once.
#include "engine/EngineTest.h"

namespace quorvello {
namespace {

using testing::EngineMachineTest;
using namespace std::chrono_literals;

struct EngineAgentEventsTest : EngineMachineTest {
    // The engine's clock moves on its own: its loop, and with it the tick, stands still.
    VirtualLoop clock{now()};

    void report() { notifications.post(AgentEvents::changed, Json::object()); }
};

TEST_F(EngineAgentEventsTest, AReportMakesTheEngineDecideAtOnce)
{
    auto engine = startOn(clock, loop, false);
    engine->setupReady = true;
    engine->addHold("Build", 1, std::nullopt, std::nullopt);
    ASSERT_TRUE(engine->holding.get());
    ASSERT_TRUE(sleepDisabled());

    clock.advance(90s);
    const int ticks = engine->ticks.get();
    report();
    loop.runReady();
    EXPECT_FALSE(engine->holding.get()) << "the hold ran out: the decision let the machine sleep again";
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(engine->ticks.get(), ticks) << "without a tick";
}

TEST_F(EngineAgentEventsTest, OnlyAnActiveEngineListensAndNothingKeepsItAlive)
{
    auto passive = deciding();
    passive->wantsHold = true;
    report();
    loop.runReady();
    EXPECT_TRUE(passive->wantsHold.get()) << "a passive engine decides once, at its start";

    auto engine = active();
    std::weak_ptr<Engine> held = engine;
    engine.reset();
    EXPECT_TRUE(held.expired());
    report();
    loop.runReady();
}

} // namespace
} // namespace quorvello
