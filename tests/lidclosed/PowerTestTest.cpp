// The lid-closed power test on virtual time, in held sessions on an emulated machine, against a battery controller
// that adds the load of the moment to its running total every half minute: the total phase's figures, the detail
// steps, the steps chosen, the early stops and what each leaves switched, and the results kept.
#include "lidclosed/ClosedSessionTest.h"

#include "platform/PowerModeRestore.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"
#include "support/Eventually.h"

#include <chrono>
#include <cmath>
#include <regex>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using Effects = std::map<std::string, double>;

// The battery controller: every 30 s an update adds the load then, in mW, to the running total and counts one.
class Controller {
public:
    Controller(FakeBatteryController& battery, Loop& loop, std::function<double()> watts)
        : battery_(battery), watts_(std::move(watts))
    {
        publish();
        updates_ = loop.every(30s, [this] {
            ++count_;
            total_ += milliwatts();
            publish();
        });
    }
    // No update comes any more.
    void silence() { updates_.reset(); }

private:
    long long milliwatts() const { return std::llround(watts_() * 1000); }
    void publish()
    {
        battery_.controller = Json{{"CurrentCapacity", 50},
                                   {"MaxCapacity", 100},
                                   {"PowerTelemetryData",
                                    {{"SystemLoad", milliwatts()},
                                     {"AccumulatedSystemLoad", total_},
                                     {"SystemLoadAccumulatorCount", count_}}}};
    }

    FakeBatteryController& battery_;
    std::function<double()> watts_;
    long long count_ = 0;
    long long total_ = 0;
    ScopedTask updates_;
};

struct PowerTest : testing::ClosedSessionTest {
    std::optional<Controller> controller;

    // A controller whose load is the watts given for the reading that the engine's progress names, by its number.
    void scripted(const Engine& engine, std::map<int, double> watts)
    {
        controller.emplace(batteryController, loop, [&engine, watts = std::move(watts)] {
            static const std::regex reading(R"((\d+) of \d+$)");
            std::smatch number;
            const std::string progress = engine.powerTestProgress->value_or("");
            if (!std::regex_search(progress, number, reading))
                return 5.0;
            const auto found = watts.find(std::stoi(number[1]));
            return found == watts.end() ? 5.0 : found->second;
        });
    }
    static std::map<int, double> byReading(const std::vector<double>& watts)
    {
        std::map<int, double> numbered;
        for (std::size_t i = 0; i < watts.size(); ++i)
            numbered[static_cast<int>(i) + 1] = watts[i];
        return numbered;
    }
    // Lets the running test go on to its end, in one-second steps, for at most half an hour.
    void finish(const Engine& engine)
    {
        for (int second = 0; second < 1800 && engine.powerTestRunning.get(); ++second)
            loop.advance(1s);
        ASSERT_FALSE(engine.powerTestRunning.get());
    }
    static ::testing::AssertionResult near(const Effects& found, const Effects& expected)
    {
        bool same = found.size() == expected.size();
        for (const auto& [key, watts] : expected) {
            const auto it = found.find(key);
            same = same && it != found.end() && std::abs(it->second - watts) < 1e-9;
        }
        if (same)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Json(found).dump() << " is not " << Json(expected).dump();
    }
};

// A plain test also leaves no per-saving figure of an older detailed one; every completed test keeps its results.
TEST_F(PowerTest, TheTotalIsTheSmallerSavingOfTwoPairsUnlessThePairsDisagree)
{
    auto engine = held();
    lid(true);
    engine->powerEffects = {{"apps", 1.5}, {"screen", 0.4}, {"total", 2}};
    engine->powerUnclear = {"apps"};
    struct Case {
        std::vector<double> readings;
        Effects effects;
        std::set<std::string> unclear;
    };
    const Case cases[] = {
        {{9.0, 6.0, 9.2, 6.1}, {{"closed_without", 9.1}, {"closed_with", 6.05}, {"total", 3.0}}, {}},
        {{9.0, 6.0, 9.0, 8.0}, {{"closed_without", 9.0}, {"closed_with", 7.0}}, {"total"}},
        {{5.0, 5.3, 5.1, 5.2}, {{"closed_without", 5.05}, {"closed_with", 5.25}, {"total", 0}}, {}},
    };
    for (const Case& c : cases) {
        const std::string what = Json(c.readings).dump();
        scripted(*engine, byReading(c.readings));
        ASSERT_EQ(engine->startPowerTest(false, false), std::nullopt) << what;
        finish(*engine);
        EXPECT_TRUE(near(engine->powerEffects.get(), c.effects)) << what;
        EXPECT_EQ(engine->powerUnclear.get(), c.unclear) << what;
        EXPECT_EQ(engine->powerTestAborted.get(), std::nullopt) << what;
        EXPECT_EQ(engine->powerTestProgress.get(), std::nullopt) << what;
        EXPECT_EQ(UserDefaults::value("powerEffects2"), Json(engine->powerEffects.get())) << what;
        EXPECT_EQ(UserDefaults::value("powerUnclear"), Json(engine->powerUnclear.get())) << what;
    }
}

// The load follows the app: 9 W while it runs, 6 W while it is paused.
TEST_F(PowerTest, WhileItRunsTheTickLeavesItsSwitchingAloneAndASecondStartIsRefused)
{
    Config config;
    config.preset = Preset::longest;
    auto engine = held(config);
    auto& mail = launch("Mail");
    lid(true);
    ASSERT_TRUE(mail.stopSent());
    ASSERT_TRUE(lowPowerOn());
    controller.emplace(batteryController, loop, [&mail] { return mail.stopSent() ? 6.0 : 9.0; });

    ASSERT_EQ(engine->startPowerTest(false, false), std::nullopt);
    EXPECT_TRUE(engine->powerTestRunning.get());
    EXPECT_EQ(engine->powerTestProgress.get(), "Measuring, 1 of 4");
    EXPECT_FALSE(mail.stopSent()) << "every saving off";
    EXPECT_FALSE(lowPowerOn());
    // Long enough for the tick's re-application of the targets, every 30 s outside a test.
    loop.advance(45s);
    EXPECT_FALSE(mail.stopSent());
    EXPECT_EQ(engine->powerTestProgress.get(), "Measuring, 1 of 4");

    EXPECT_EQ(engine->startPowerTest(true, true), "A power test is already running");
    EXPECT_EQ(engine->powerTestProgress.get(), "Measuring, 1 of 4");
    finish(*engine);
    EXPECT_TRUE(near(engine->powerEffects.get(), {{"closed_without", 9}, {"closed_with", 6}, {"total", 3}}));
    EXPECT_TRUE(mail.stopSent()) << "the session's savings as configured again";
    EXPECT_TRUE(lowPowerOn());
}

// No simulator runs, so that step is passed over with its two readings and its old figure; the display's sleep is
// measured last, and the end of the test wakes the display.
TEST_F(PowerTest, ADetailedTestMeasuresEachSavingOnItsOwnPassingOverWhatIsNotThere)
{
    Config config;
    config.preset = Preset::longest;
    auto engine = held(config);
    launch("Mail");
    playsAudio(runNamed("player").pid());
    lid(true);
    engine->powerEffects = {{"simulators", 1.0}};
    engine->powerUnclear = {"simulators"};
    std::vector<std::string> progress;
    const auto following = engine->subscribe([&] {
        const auto& now = engine->powerTestProgress.get();
        if (now && (progress.empty() || progress.back() != *now))
            progress.push_back(*now);
    });
    scripted(*engine, {{1, 9}, {2, 6}, {3, 9}, {4, 6}, {5, 9}, {6, 7}, {9, 8}, {10, 7.5}, {11, 7}, {12, 7.3},
                       {13, 8}, {14, 7}});

    ASSERT_EQ(engine->startPowerTest(true, true), std::nullopt);
    finish(*engine);
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "Measuring, 1 of 14", "Measuring, 2 of 14", "Measuring, 3 of 14", "Measuring, 4 of 14",
                            "Measuring other apps, 5 of 14", "Measuring other apps, 6 of 14",
                            "Measuring background audio, 9 of 14", "Measuring background audio, 10 of 14",
                            "Measuring Low Power Mode, 11 of 14", "Measuring Low Power Mode, 12 of 14",
                            "Measuring screen off (locks), 13 of 14", "Measuring screen off (locks), 14 of 14"}));
    EXPECT_TRUE(near(engine->powerEffects.get(), {{"closed_without", 9}, {"closed_with", 6}, {"total", 3},
                                                  {"apps", 2}, {"audio", 0.5}, {"low_power", 0}, {"screen", 1}}));
    EXPECT_EQ(engine->powerUnclear.get(), std::set<std::string>{});
    EXPECT_FALSE(engine->screenStepRan.get());
    EXPECT_TRUE(eventually([&] { return !machine.state().displaysAsleep(); })) << "woken at the end";
}

// Screen off is measured where the display switch exists, the lock setting keeps the display awake, and the Mac is
// not known to lock at once (or the settings switch the screen off anyway); the display's sleep only when asked for
// and the lock setting keeps the display awake. The first progress names the number of readings: 4 and 2 a step.
TEST_F(PowerTest, TheStepsFollowTheScreenSettingsTheGracePeriodAndTheDisplaySwitch)
{
    auto engine = held();
    controller.emplace(batteryController, loop, [] { return 5.0; });
    struct Case {
        const char* what;
        bool lockOnClose;
        bool screenOffNoLock;
        const char* grace;
        bool switchMissing;
        bool includeScreen;
        int readings;
    };
    const Case cases[] = {
        {"locking on close", true, true, "300", false, true, 12},
        {"an immediate lock", false, false, "0", false, true, 14},
        {"an immediate lock, screen off set", false, true, "0", false, false, 14},
        {"a grace period not known", false, false, "none", false, false, 14},
        {"a grace period", false, false, "300", false, true, 16},
        {"no display switch", false, true, "300", true, true, 14},
    };
    for (const Case& c : cases) {
        Config config;
        config.lockOnClose = c.lockOnClose;
        config.screenOffNoLock = c.screenOffNoLock;
        engine->apply(config, false);
        control({"grace", c.grace});
        knob("display.configure", c.switchMissing ? "missing" : "clear");
        lid(true);
        ASSERT_EQ(engine->startPowerTest(c.includeScreen, true), std::nullopt) << c.what;
        EXPECT_EQ(engine->powerTestProgress.get(), "Measuring, 1 of " + std::to_string(c.readings)) << c.what;
        lid(false);
        loop.advance(1s);
        ASSERT_FALSE(engine->powerTestRunning.get()) << c.what;
    }
}

// A refusal changes nothing: not the savings, not the state of an earlier test.
TEST_F(PowerTest, ItIsRefusedUnlessTheClosedMacIsHeldAndItsControllerKeepsARunningTotal)
{
    const std::string closeTheLid =
        "Close the lid first (with Quorvello keeping the Mac awake): the test measures lid-closed savings";
    const std::string noTotal = "This Mac doesn't report whole-system power, so savings can't be measured";
    Config config;
    config.preset = Preset::longest;
    auto engine = active(config);
    auto& mail = launch("Mail");
    engine->powerTestAborted = "the lid was opened";
    const auto unchanged = [&](const std::string& what) {
        EXPECT_FALSE(engine->powerTestRunning.get()) << what;
        EXPECT_EQ(engine->powerTestProgress.get(), std::nullopt) << what;
        EXPECT_EQ(engine->powerTestAborted.get(), "the lid was opened") << what;
    };

    controller.emplace(batteryController, loop, [] { return 5.0; });
    EXPECT_EQ(engine->startPowerTest(false, false), closeTheLid);
    unchanged("lid open, not held");
    engine->addHold("Training", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(engine->startPowerTest(false, false), closeTheLid);
    unchanged("lid open, held");

    lid(true);
    ASSERT_TRUE(mail.stopSent());
    controller.reset();
    batteryController.controller = std::nullopt;
    EXPECT_EQ(engine->startPowerTest(false, true), noTotal);
    unchanged("no controller");
    batteryController.controller = Json{{"CurrentCapacity", 50}, {"MaxCapacity", 100}, {"InstantAmperage", -700},
                                        {"Voltage", 12000}};
    EXPECT_EQ(engine->startPowerTest(false, true), noTotal);
    unchanged("only the battery's current");
    EXPECT_TRUE(mail.stopSent());
    EXPECT_TRUE(lowPowerOn());
}

// The hold ending and the lid opening end the session too: everything of it is undone. A controller gone quiet leaves
// the session on, its savings as configured. The results stay out of the user defaults.
TEST_F(PowerTest, AnEarlyStopSaysWhyAndLeavesNoSavingSwitchedByTheTest)
{
    Config config;
    config.preset = Preset::longest;
    auto engine = held(config);
    auto& mail = launch("Mail");
    UserDefaults::set("powerEffects2", Json{{"total", 1.0}});
    struct Case {
        std::string reason;
        std::function<void()> stop;
        bool sessionOn;
    };
    const Case cases[] = {
        {"Quorvello stopped keeping the Mac awake", [&] { engine->releaseHold(std::nullopt); }, false},
        {"the battery controller stopped reporting power", [&] { controller->silence(); }, true},
        {"the lid was opened", [&] { lid(false); }, false},
    };
    for (const Case& c : cases) {
        if (!engine->holding.get())
            engine->addHold("Training", std::nullopt, std::nullopt, std::nullopt);
        lid(true);
        ASSERT_TRUE(mail.stopSent()) << c.reason;
        controller.emplace(batteryController, loop, [] { return 5.0; });
        ASSERT_EQ(engine->startPowerTest(false, false), std::nullopt) << c.reason;
        loop.advance(40s);
        ASSERT_FALSE(mail.stopSent()) << c.reason << ": the first reading, all savings off";
        c.stop();
        // A silent controller is given up on once a reading has waited 149 polls.
        for (int second = 0; second < 200 && engine->powerTestRunning.get(); ++second)
            loop.advance(1s);
        EXPECT_FALSE(engine->powerTestRunning.get()) << c.reason;
        EXPECT_EQ(engine->powerTestAborted.get(), c.reason);
        EXPECT_EQ(mail.stopSent(), c.sessionOn) << c.reason;
        EXPECT_EQ(lowPowerOn(), c.sessionOn) << c.reason;
        EXPECT_EQ(StateFiles::exists(PowerModeRestore::marker()), c.sessionOn) << c.reason;
        EXPECT_EQ(UserDefaults::value("powerEffects2"), (Json{{"total", 1.0}})) << c.reason;
        EXPECT_EQ(UserDefaults::value("powerUnclear"), std::nullopt) << c.reason;
    }
}

} // namespace
} // namespace quorvello
