// Measuring what the app rules save, on virtual time, over two children of the test run as apps whose energy
// counters the test sets, and a third that holds the speakers.
#include "OwnAppsTest.h"

#include "support/Eventually.h"

#include <cmath>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;

struct MeasureSavingsTest : testing::OwnAppsTest {
    ChildProcess& alpha = launch("Alpha", "com.example.alpha");
    ChildProcess& beta = launch("Beta", "com.example.beta");
    // Outside any app, holding the speakers.
    ChildProcess& player = start();

    MeasureSavingsTest()
    {
        for (const pid_t pid : own.mine)
            own.energy[pid] = 0;
        (*assertions.assertions)[std::to_string(player.pid())].push_back(
            {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "music"}, {"ResourcesUsed", {"audio-out"}}});
        Config config = engine->config.get();
        config.preset = Preset::longest;
        engine->apply(config, false);
    }
    // Time passes to the end of a span of the measurement while the children draw these watts.
    void spend(Duration span, double alphaWatts, double betaWatts)
    {
        loop.advance(span - 100ms);
        const double seconds = std::chrono::duration<double>(span).count();
        own.energy[alpha.pid()] += static_cast<std::uint64_t>(std::llround(alphaWatts * seconds * 1e9));
        own.energy[beta.pid()] += static_cast<std::uint64_t>(std::llround(betaWatts * seconds * 1e9));
        loop.advance(100ms);
    }
    bool paused(const ChildProcess& child) const
    {
        return eventually([&] { return child.state() == "T"; });
    }
};

TEST_F(MeasureSavingsTest, TheTargetedAppsDrawBeforeAndWithTheRulesHighestFirst)
{
    engine->measureSavings();
    engine->measureSavings();
    EXPECT_TRUE(engine->measuring.get());

    spend(3s, 3.0, 1.0);
    EXPECT_TRUE(paused(alpha));
    EXPECT_TRUE(paused(beta));
    EXPECT_FALSE(player.stopSent()) << "background audio is never paused by a measurement";
    EXPECT_TRUE(engine->measuring.get());

    spend(4s, 0.1, 0.4);
    EXPECT_FALSE(engine->measuring.get());
    const auto test = engine->lastTest.get();
    ASSERT_TRUE(test);
    EXPECT_DOUBLE_EQ(test->before, 4.0);
    EXPECT_DOUBLE_EQ(test->after, 0.5);
    ASSERT_EQ(test->apps.size(), 2u);
    EXPECT_EQ(test->apps[0].name, "Alpha");
    EXPECT_DOUBLE_EQ(test->apps[0].before, 3.0);
    EXPECT_DOUBLE_EQ(test->apps[0].after, 0.1);
    EXPECT_EQ(test->apps[1].name, "Beta");
    EXPECT_EQ(test->date, now());
    EXPECT_TRUE(alpha.resumes());
    EXPECT_TRUE(beta.resumes());
    EXPECT_TRUE(engine->touched->empty());

    loop.advance(10s);
    EXPECT_EQ(engine->lastTest.get()->date, test->date) << "the second call started nothing";
}

TEST_F(MeasureSavingsTest, NothingStartsWhileTheLidIsClosedWithTheMacHeld)
{
    engine->lidClosed = true;
    engine->holding = true;
    engine->measureSavings();
    EXPECT_FALSE(engine->measuring.get());
    spend(8s, 1, 1);
    EXPECT_FALSE(engine->lastTest->has_value());
    EXPECT_TRUE(engine->touched->empty());
}

TEST_F(MeasureSavingsTest, ALidClosedMeanwhileKeepsTheAppsPausedAndTheResultStillComes)
{
    engine->measureSavings();
    spend(3s, 3.0, 1.0);
    engine->lidClosed = true;
    engine->holding = true;
    spend(4s, 0.1, 0.4);

    EXPECT_FALSE(engine->measuring.get());
    ASSERT_TRUE(engine->lastTest->has_value());
    EXPECT_EQ(engine->lastTest.get()->apps.size(), 2u);
    EXPECT_EQ(engine->touched->size(), 2u) << "left to the lid-closed session";
    EXPECT_TRUE(paused(alpha));
    EXPECT_TRUE(paused(beta));
}

} // namespace
} // namespace quorvello
