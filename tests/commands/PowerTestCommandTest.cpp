// The power_test command on virtual time: the test started with its two booleans read loosely, the reply that
// announces how long it takes, and the engine's refusals passed on as they are.
#include "commands/CommandCenterTest.h"

namespace quorvello {
namespace {

using namespace std::chrono_literals;

const std::string next = "Call power again (quorvello power) for results once power_test shows done.";

struct PowerTestCommandTest : testing::CommandCenterTest {
    // No process of this computer takes part; the screen-lock grace period is not known, so a detailed test also
    // switches the screen off.
    FakeProcessTable table;
    FakeRunningApps running;
    FakeKeyBag keyBag;
    ScopedHost services{{.processes = &table, .runningApps = &running, .keyBag = &keyBag}};

    void closedAndHeld() const
    {
        engine->lidClosed = true;
        engine->holding = true;
    }
};

TEST_F(PowerTestCommandTest, StartsTheTestAndSaysHowLongItTakes)
{
    accumulating();
    struct Case {
        Json args;
        int seconds;
        const char* progress;
    };
    const Case cases[] = {
        {Json::object(), 210, "Measuring, 1 of 4"},
        {{{"detailed", "yes"}}, 720, "Measuring, 1 of 14"},
        {{{"detailed", 1}, {"screen", "On"}}, 720, "Measuring, 1 of 16"},
        {{{"detailed", true}, {"screen", "maybe"}}, 720, "Measuring, 1 of 14"},
        {{{"detailed", "nope"}, {"screen", true}}, 210, "Measuring, 1 of 4"},
    };
    for (const Case& c : cases) {
        closedAndHeld();
        EXPECT_TRUE(succeeds("power_test", c.args, {{"started", true}, {"about_seconds", c.seconds}, {"next", next}}));
        EXPECT_EQ(engine->powerTestProgress.get(), c.progress) << c.args.dump();
        engine->lidClosed = false;
        loop.advance(1s);
        ASSERT_FALSE(engine->powerTestRunning.get()) << c.args.dump();
    }
}

TEST_F(PowerTestCommandTest, TheEnginesRefusalIsTheReplysError)
{
    accumulating();
    EXPECT_EQ(replyNow("power_test"),
              failure("Close the lid first (with Quorvello keeping the Mac awake): the test measures lid-closed "
                      "savings"));
    closedAndHeld();
    ASSERT_TRUE(succeeds("power_test", {{"detailed", "yes"}},
                         {{"started", true}, {"about_seconds", 720}, {"next", next}}));
    EXPECT_EQ(replyNow("power_test"), failure("A power test is already running"));
}

} // namespace
} // namespace quorvello
