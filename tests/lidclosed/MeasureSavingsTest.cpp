// Measuring what the app rules save, on virtual time, over two children of the test run as apps whose energy
// counters the test sets, and a third that holds the speakers.
#include "OwnAppsTest.h"

#include "support/Eventually.h"

#include <cmath>
#include <functional>
#include <map>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;

// Drives the engine's savings measurement through its two spans and checks the result and the
// state the children are left in. After measureSavings, the first 3 s measure the apps as they
// are; the engine then pauses its targets and measures 4 s more before it publishes lastTest.
// Tests move the virtual clock and the energy counters together through spend, while the stops and
// resumes reach real processes. currentTest hands out the last result for as long as the rules it
// was measured under still hold, which the later tests probe by changing the configuration and the
// app list.
struct MeasureSavingsTest : testing::OwnAppsTest {
    ChildProcess& alpha = launch("Alpha", "com.example.alpha");
    ChildProcess& beta = launch("Beta", "com.example.beta");
    // Outside any app, holding the speakers.
    ChildProcess& player = start();

    MeasureSavingsTest()
    {
        // The children are started by the member initialisers, which run before this body, so
        // their pids are already listed. Each counter gets a defined start at zero.
        for (const pid_t pid : own.mine)
            own.energy[pid] = 0;
        (*assertions.assertions)[std::to_string(player.pid())].push_back(
            {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "music"}, {"ResourcesUsed", {"audio-out"}}});
        Config config = engine->config.get();
        // Under this preset an app without a rule of its own is paused, which gives the
        // measurement Alpha and Beta as targets.
        config.preset = Preset::longest;
        engine->apply(config, false);
    }
    // Time passes to the end of a span of the measurement while the children draw these watts.
    void spend(Duration span, double alphaWatts, double betaWatts)
    {
        // The counters rise 100 ms before the span ends: after the reading that opened it and
        // before the one that closes it. Raised after the last advance, the energy would fall into
        // the next span.
        loop.advance(span - 100ms);
        const double seconds = std::chrono::duration<double>(span).count();
        // The counters are in nanojoules: 3 W over 3 s is 9 J, added as 9,000,000,000. The full
        // span is used, not the part already advanced, so that the average comes out at exactly
        // the watts given.
        own.energy[alpha.pid()] += static_cast<std::uint64_t>(std::llround(alphaWatts * seconds * 1e9));
        own.energy[beta.pid()] += static_cast<std::uint64_t>(std::llround(betaWatts * seconds * 1e9));
        loop.advance(100ms);
    }
    bool paused(const ChildProcess& child) const
    {
        // The child is a real process and stops in real time, which the virtual clock does not
        // govern, so its state is polled.
        return eventually([&] { return child.state() == "T"; });
    }
    // An app of the energy list that the plan reads.
    AppUsage usage(const std::string& name, const std::string& bundleId, double watts = 1) const
    {
        AppUsage app;
        // The bundle's path is the id, and the rules kept with a result are keyed by it. The rules
        // in the configuration are keyed by bundle identifier instead.
        app.id = bundleOf(name);
        app.name = name;
        app.bundleID = bundleId;
        app.watts = watts;
        return app;
    }
};

TEST_F(MeasureSavingsTest, TheTargetedAppsDrawBeforeAndWithTheRulesHighestFirst)
{
    engine->measureSavings();
    // A call during a running measurement must neither restart it nor queue another.
    engine->measureSavings();
    EXPECT_TRUE(engine->measuring.get());

    // The end of this span is also the moment the rules take effect, so the pauses can be checked
    // right after it.
    spend(3s, 3.0, 1.0);
    EXPECT_TRUE(paused(alpha));
    EXPECT_TRUE(paused(beta));
    EXPECT_FALSE(player.stopSent()) << "background audio is never paused by a measurement";
    EXPECT_TRUE(engine->measuring.get());

    spend(4s, 0.1, 0.4);
    EXPECT_FALSE(engine->measuring.get());
    const auto test = engine->lastTest.get();
    ASSERT_TRUE(test);
    // The totals are sums over the targeted apps: 3.0 + 1.0 before, 0.1 + 0.4 after.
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

    // Ten seconds outlast both spans, so a queued second measurement would have finished and
    // changed the date.
    loop.advance(10s);
    EXPECT_EQ(engine->lastTest.get()->date, test->date) << "the second call started nothing";
}

TEST_F(MeasureSavingsTest, NothingStartsWhileTheLidIsClosedWithTheMacHeld)
{
    engine->lidClosed = true;
    engine->holding = true;
    engine->measureSavings();
    EXPECT_FALSE(engine->measuring.get());
    // Eight seconds exceed the 3 + 4 of a whole measurement, so one that had started would have
    // left a result.
    spend(8s, 1, 1);
    EXPECT_FALSE(engine->lastTest->has_value());
    EXPECT_TRUE(engine->touched->empty());
}

TEST_F(MeasureSavingsTest, ALidClosedMeanwhileKeepsTheAppsPausedAndTheResultStillComes)
{
    engine->measureSavings();
    spend(3s, 3.0, 1.0);
    // The lid closes after the pauses and before the second span ends. The measurement still
    // finishes but skips its usual resume, since the closed session needs the same apps paused.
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

// Each change is made on the measured state and taken back before the next.
TEST_F(MeasureSavingsTest, TheResultStandsWhileTheRulesItTriedStandWhateverAppsComeAndGo)
{
    const std::vector<AppUsage> measured{usage("Alpha", "com.example.alpha"), usage("Beta", "com.example.beta")};
    engine->apps = measured;
    engine->measureSavings();
    spend(3s, 3.0, 1.0);
    spend(4s, 0.1, 0.4);
    ASSERT_TRUE(engine->currentTest());
    const std::map<std::string, AppRule> paused{{bundleOf("Alpha"), AppRule::pause},
                                                {bundleOf("Beta"), AppRule::pause}};
    EXPECT_EQ(engine->currentTest()->rules, paused);
    EXPECT_EQ(engine->currentTest()->preset, Preset::longest);

    struct Case {
        const char* what;
        std::function<void(Config&, std::vector<AppUsage>&)> change;
        // Whether currentTest still returns the result after the change.
        bool stands;
    };
    // What counts is the preset and the rules of the measured apps, not which apps run. The last
    // case leaves both apps paused by rules of their own, and the result falls all the same
    // because the preset differs.
    const Case cases[] = {
        {"other draws", [](Config&, std::vector<AppUsage>& apps) { apps[0].watts = 9; }, true},
        {"an app quit", [](Config&, std::vector<AppUsage>& apps) { apps.pop_back(); }, true},
        {"an app started that the rules pause",
         [this](Config&, std::vector<AppUsage>& apps) { apps.push_back(usage("Gamma", "com.example.gamma")); }, true},
        {"every measured app quit and others started",
         [this](Config&, std::vector<AppUsage>& apps) {
             apps = {usage("Gamma", "com.example.gamma"), usage("Delta", "com.example.delta")};
         },
         true},
        {"a rule of an app that was not measured",
         [this](Config& c, std::vector<AppUsage>& apps) {
             apps.push_back(usage("Gamma", "com.example.gamma"));
             c.appRules["com.example.gamma"] = AppRule::slow;
         },
         true},
        {"a measured app's own rule",
         [](Config& c, std::vector<AppUsage>&) { c.appRules["com.example.alpha"] = AppRule::slow; }, false},
        {"the preset, every app keeping its rule by its own",
         [](Config& c, std::vector<AppUsage>&) {
             c.appRules = {{"com.example.alpha", AppRule::pause}, {"com.example.beta", AppRule::pause}};
             c.preset = Preset::balanced;
         },
         false},
    };
    const Config settings = engine->config.get();
    for (const Case& c : cases) {
        Config changed = settings;
        std::vector<AppUsage> apps = measured;
        c.change(changed, apps);
        engine->apply(changed, false);
        engine->apps = apps;
        EXPECT_EQ(engine->currentTest().has_value(), c.stands) << c.what;
        // Both inputs are restored, or the next case would be judged on two changes at once.
        engine->apply(settings, false);
        engine->apps = measured;
    }
    // A mismatch hides the result without discarding it, so it returns once the settings match
    // again.
    EXPECT_TRUE(engine->currentTest()) << "the rules it tried are back";
}

TEST_F(MeasureSavingsTest, AMeasurementThatTouchedNothingStandsOnlyWhileNothingWouldBe)
{
    Config speed = engine->config.get();
    // This preset pauses neither app, so both spans see the same draws and the result lists no
    // apps.
    speed.preset = Preset::speed;
    engine->apply(speed, false);
    engine->apps = {usage("Alpha", "com.example.alpha")};
    engine->measureSavings();
    spend(3s, 3.0, 1.0);
    spend(4s, 3.0, 1.0);
    ASSERT_TRUE(engine->currentTest());
    EXPECT_TRUE(engine->currentTest()->apps.empty());

    // An empty result also has rules to match: that nothing is touched. One new pause ends that.
    engine->setRule(AppRule::pause, "com.example.alpha");
    EXPECT_FALSE(engine->currentTest()) << "Alpha would be paused now";
}

} // namespace
} // namespace quorvello
