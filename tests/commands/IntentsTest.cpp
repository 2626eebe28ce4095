/*
 * Runs the Shortcuts actions by name and checks the answer they give along with what they do to
 * the engine's holds and the emulated machine's sleep. Each run goes through
 * QuorvelloShortcuts::perform with the engine that served points to, so a test can take the engine
 * away by clearing that pointer. An answer has a dialog and an optional value, which StatusIntent
 * fills with the same text.
 */
#include "commands/Intents.h"
#include "commands/QuorvelloShortcuts.h"
#include "engine/EngineTest.h"
#include "engine/PanelFormat.h"
#include "platform/StateFiles.h"

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::EngineMachineTest;
using testing::withMode;

// The actions against an active engine on an emulated machine whose lid is open, as the active app serves them.
struct IntentsTest : EngineMachineTest {
    // The mode is off, so it is the holds that switch sleep off in these tests. This member must
    // stay above served, which is initialised from it.
    std::shared_ptr<Engine> engine = active(withMode(Mode::off));
    Engine* served = engine.get();

    std::optional<Shortcuts::Answer> run(const std::string& action, Json parameters = Json::object()) const
    {
        return QuorvelloShortcuts::perform({action, std::move(parameters)}, served);
    }
    // An unknown action becomes a readable text here, so a comparison fails with a clear message
    // instead of reading an empty optional.
    std::string dialog(const std::string& action, Json parameters = Json::object()) const
    {
        return run(action, std::move(parameters)).value_or(Shortcuts::Answer{"no such action", std::nullopt}).dialog;
    }
};

TEST_F(IntentsTest, KeepAwakeHoldsForTheMinutesAndSaysHowLong)
{
    // Below 90 the answer counts minutes, from 90 on hours with at most one decimal: 100 / 60 is
    // 1.67 and gives 1.7, while 135 / 60 is exactly 2.25 and gives 2.2. Missing minutes and text
    // such as "30" both fall back to 60.
    const struct {
        Json minutes;
        std::string duration;
        Duration held;
    } cases[] = {
        {45, "45 min", 45min},        {89, "89 min", 89min},       {90, "1.5 hours", 90min},
        {100, "1.7 hours", 100min},   {120, "2 hours", 120min},    {135, "2.2 hours", 135min},
        {1440, "24 hours", 1440min},  {nullptr, "60 min", 60min},  {"30", "60 min", 60min},
        // Taken into the range, whoever hands the run over.
        {0, "1 min", 1min},           {-5, "1 min", 1min},         {10080, "24 hours", 1440min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes.dump());
        // A null in the table means the parameter is left out, not sent as null.
        Json parameters = Json::object();
        if (!c.minutes.is_null())
            parameters["minutes"] = c.minutes;
        EXPECT_EQ(dialog("KeepAwakeIntent", parameters), "Staying awake for " + c.duration + ", lid open or closed.");
        ASSERT_FALSE(engine->holds->empty());
        // The list is not emptied between cases, so the newest hold is read from the back.
        const Hold& hold = engine->holds->back();
        EXPECT_EQ(hold.reason, "Shortcut");
        EXPECT_EQ(hold.until, now() + c.held);
        EXPECT_FALSE(hold.pid);
        EXPECT_FALSE(hold.owner);
    }
    EXPECT_TRUE(sleepDisabled()) << "the holds keep the machine awake";
    // Lets the work that is due run before the state file is read.
    loop.runReady();
    EXPECT_NE(testing::readText(StateFiles::file("runtime.json")).find("\"Shortcut\""), std::string::npos)
        << "kept like every hold";
}

// A state folder that cannot be written keeps sleep on: the hold is made all the same, and the answer says that
// closing the lid would sleep the Mac instead of promising "lid open or closed".
TEST_F(IntentsTest, KeepAwakeSaysSoWhenSleepCouldNotBeSwitchedOff)
{
    // An ordinary file takes the folder's place, so writing below that path fails with "Not a
    // directory", the reason quoted in the answer.
    const std::filesystem::path folder = StateFiles::dir();
    std::filesystem::remove_all(folder);
    testing::writeText(folder, "not a folder");
    EXPECT_EQ(dialog("KeepAwakeIntent", {{"minutes", 45}}),
              "Staying awake for 45 min. Quorvello couldn't write to its folder (Not a directory), so it didn't "
              "switch sleep off: closing the lid would sleep the Mac.");
    ASSERT_FALSE(engine->holds->empty());
    EXPECT_EQ(engine->holds->back().reason, "Shortcut");
    EXPECT_FALSE(sleepDisabled());
}

TEST_F(IntentsTest, WithoutAnEngineOrSetupNothingIsHeld)
{
    engine->setupReady = false;
    EXPECT_EQ(dialog("KeepAwakeIntent"),
              "Quorvello needs its one-time setup first. Open Quorvello from the menu bar.");
    EXPECT_TRUE(engine->holds->empty());

    // A passive copy, or an app before its active start-up, has no engine set.
    served = nullptr;
    EXPECT_EQ(dialog("KeepAwakeIntent", {{"minutes", 30}}), "Open Quorvello first.");
    EXPECT_EQ(dialog("LetSleepIntent"), "Quorvello isn't running.");
    // Even without an engine the status fills both dialog and value.
    EXPECT_EQ(run("StatusIntent"), (Shortcuts::Answer{"Quorvello isn't running.", "Quorvello isn't running."}));
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_FALSE(asleep());
    // An unknown action gives no answer at all, rather than one saying that nothing is running.
    EXPECT_EQ(run("SomethingElse"), std::nullopt);
}

TEST_F(IntentsTest, LetSleepEndsEveryHoldAndPutsTheOpenMacToSleep)
{
    dialog("KeepAwakeIntent");
    // A second hold beside the shortcut's own shows that LetSleepIntent ends more than what a
    // shortcut made.
    engine->addHold("agent", std::nullopt, std::nullopt, 4242);
    ASSERT_TRUE(sleepDisabled());

    EXPECT_EQ(dialog("LetSleepIntent"),
              "Done. It sleeps now, and agents can't keep it awake until you open the lid again.");
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(asleep());
}

TEST_F(IntentsTest, StatusIsTheStatusLineWithTheBatteryWhenItHasAnEstimate)
{
    EXPECT_EQ(run("StatusIntent"), (Shortcuts::Answer{engine->statusLine(), engine->statusLine()}))
        << "no battery";

    engine->battery = BatteryReading{.percent = 80, .watts = 0, .onAC = true, .charging = true, .minutesLeft = {}};
    engine->fullWh = 50;
    engine->closedDraw = 2.0;
    // Checks the figure on its own, since the text below is built with the same hoursLeft(). With
    // a floor of 20, for instance, 60% of 50 is 30, and at a draw of 2.0 that lasts 15 hours.
    ASSERT_EQ(engine->hoursLeft(engine->closedEstimate()), std::optional<double>((80 - engine->config->batteryFloor)
                                                                                  / 100.0 * 50 / 2.0));
    const std::string withBattery = engine->statusLine() + ". Battery 80%, about "
        + PanelFormat::hm(*engine->hoursLeft(2.0)) + " with the lid closed.";
    EXPECT_EQ(run("StatusIntent"), (Shortcuts::Answer{withBattery, withBattery})) << "on the charger";

    // A draw this small would stretch the time fortyfold, and no estimate is given. The battery
    // sentence then goes entirely, its percentage included.
    engine->closedDraw = 0.05;
    EXPECT_EQ(dialog("StatusIntent"), engine->statusLine()) << "no estimate";
}

} // namespace
} // namespace quorvello
