/*
 * Checks how the engine plans a wake before the machine sleeps, and what it does once awake again:
 * hold for a wake time, stay up briefly for a check-in, or neither. wakes() builds the settings
 * and waking() an engine that has them; tests then send willSleep, didWake or poweredOn by hand,
 * or move the clock with loop.advance() or ticks(). Results are read from the engine, from the
 * simulated machine's sleep switch and planned wakes, and from the hold marker and config.json.
 * One test near the end listens to the machine's own events instead.
 */
#include "engine/EngineTest.h"

#include "core/Files.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "platform/WakePlan.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::EngineMachineTest;

using namespace std::chrono_literals;

bool holdMarker()
{
    return StateFiles::exists(SleepSwitch::holdMarker());
}

// Engines on a machine whose installed rule is the app's own, so that they schedule wakes and switch sleep.
struct EngineWakesTest : EngineMachineTest {
    EngineWakesTest() { machine.installRule(Setup::sudoersText(Setup::ruleUser())); }

    // Check-ins every so many minutes (0: off) and a wake time that many seconds from now (none: no wake time).
    Config wakes(int checkInMinutes, std::optional<double> wakeIn = std::nullopt) const
    {
        Config config;
        config.checkInMinutes = checkInMinutes;
        // Counted from the test's clock; a negative number gives a wake time that has already
        // passed.
        if (wakeIn)
            config.wakeAt = unixSeconds(now()) + *wakeIn;
        return config;
    }
    // An active engine deciding in these settings, its setup done, scheduled wakes included.
    std::shared_ptr<Engine> waking(const Config& config)
    {
        auto engine = active(config);
        engine->wakeReady = true;
        return engine;
    }
    // A closed machine that went to sleep and woke by itself, as a scheduled wake finds it.
    void wokeWithTheLidClosed() const
    {
        control({"lid", "close"});
        control({"wake"});
    }
    // The steps of the relative wakes scheduled on the machine, in order. The machine dates them in real time: each
    // is the step nearest to how far away it is.
    std::vector<int> wakeSteps() const
    {
        // Not now(), which is the test's clock: the distance to a wake has to be measured on the
        // clock that dated it.
        const double realNow = unixSeconds(std::chrono::system_clock::now());
        std::vector<int> steps;
        // Some real time passes between planning and reading, so a wake is rarely a whole step
        // away. One 899.6 s off is 0.4 from 900 and 599.6 from 300, and so counts as 900.
        for (double at : machine.state().sleepState().relativeWakes)
            steps.push_back(*std::min_element(WakePlan::steps.begin(), WakePlan::steps.end(), [&](int a, int b) {
                return std::abs(at - realNow - a) < std::abs(at - realNow - b);
            }));
        return steps;
    }
    void forgetWakes() const { control({"set", "/sleep/relativeWakes", "[]"}); }
};

// What a power-on should lead to; a case expects exactly one of these.
enum class After { nothing, scheduledHold, checkIn };

// The last three members default to a closed lid, a finished setup and automatic mode, so a row
// names them only where it differs.
struct PowerOnCase {
    const char* name;
    int checkInMinutes;
    std::optional<double> wakeIn;
    After after;
    bool lidClosed = true;
    bool setupReady = true;
    Mode mode = Mode::auto_;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const PowerOnCase& c, std::ostream* out)
{
    *out << c.name;
}

class PoweredOn : public EngineWakesTest, public ::testing::WithParamInterface<PowerOnCase> {};

TEST_P(PoweredOn, TheClosedMacStaysAwakeForItsWakeTimeOrChecksIn)
{
    const PowerOnCase& c = GetParam();
    control({"lid", c.lidClosed ? "close" : "open"});
    control({"wake"});
    Config config = wakes(c.checkInMinutes, c.wakeIn);
    config.mode = c.mode;
    auto engine = waking(config);
    engine->setupReady = c.setupReady;
    int checkIns = 0;
    engine->onCheckIn = [&] { ++checkIns; };
    // Taken before the event, because in Mode::on the engine holds already and the checks below
    // must tell that hold from one the power-on caused.
    const bool heldAlready = engine->holding.get();

    systemPower.poweredOn.send();
    const bool scheduled = c.after == After::scheduledHold, checkIn = c.after == After::checkIn;
    // Stops the test on a wrong size, since front() on an empty list is undefined.
    ASSERT_EQ(engine->holds->size(), scheduled ? 1u : 0u);
    if (scheduled) {
        const Hold& hold = engine->holds->front();
        EXPECT_EQ(hold.reason, "Scheduled wake");
        EXPECT_EQ(hold.until, now() + 30min);
        EXPECT_EQ(hold.pid, std::nullopt);
        EXPECT_EQ(hold.owner, std::nullopt);
        EXPECT_TRUE(engine->holding.get());
        // The used wake time must be gone from the file as well as from memory, or an engine that
        // reads the file later would find it again.
        EXPECT_EQ(Config::decode(*Files::read(StateFiles::file("config.json")))->wakeAt, std::nullopt);
    }
    EXPECT_EQ(engine->config->wakeAt.has_value(), c.wakeIn.has_value() && !scheduled);
    EXPECT_EQ(engine->checkInUntil.get(), checkIn ? std::optional<Time>(now() + 25s) : std::nullopt);
    EXPECT_EQ(checkIns, checkIn ? 1 : 0);
    EXPECT_EQ(engine->holding.get(), heldAlready || scheduled) << "a check-in is no hold";
    // Sleep is switched off for a check-in too, although a check-in does not count as holding.
    EXPECT_EQ(sleepDisabled(), heldAlready || c.after != After::nothing);
    EXPECT_EQ(holdMarker(), sleepDisabled());
}

// A wake time 75 seconds ahead is held for at once, while one 120 seconds ahead still gets a
// check-in. A wake time 3000 seconds off brings a check-in even with check-ins off, because such a
// wake is only a step on the way to it.
const PowerOnCase powerOnCases[] = {
    {"CheckInsOn", 15, std::nullopt, After::checkIn},
    {"SeventyFiveSecondsBeforeTheWakeTime", 15, 75, After::scheduledHold},
    {"TheWakeTimePassedWithCheckInsOff", 0, -600, After::scheduledHold},
    {"TwoMinutesBeforeTheWakeTime", 15, 120, After::checkIn},
    {"OnTheWayToAFarWakeTime", 0, 3000, After::checkIn},
    {"CheckInsOffAndNoWakeTime", 0, std::nullopt, After::nothing},
    {"LidOpen", 15, 30, After::nothing, false},
    {"SetupNotReady", 15, std::nullopt, After::nothing, true, false},
    {"Holding", 15, 30, After::nothing, true, true, Mode::on},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EngineWakes, PoweredOn, ::testing::ValuesIn(powerOnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineWakesTest, ACheckInSwitchesSleepBackOnAfterTwentyFiveAndAHalfSecondsAndSleepsWithItsNextWake)
{
    wokeWithTheLidClosed();
    auto engine = waking(wakes(15));
    systemPower.poweredOn.send();
    ASSERT_TRUE(engine->checkInUntil->has_value());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(wakeSteps().empty());

    // checkInUntil is 25 seconds after the power-on, but the end runs half a second later: at 25.4
    // s nothing has changed, and the next 100 ms reach 25.5 s.
    loop.advance(25400ms);
    EXPECT_TRUE(sleepDisabled()) << "the ticks leave a check-in's switch alone";
    EXPECT_TRUE(engine->checkInUntil->has_value());
    loop.advance(100ms);
    EXPECT_EQ(engine->checkInUntil.get(), std::nullopt);
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarker());
    // 15 minutes are 900 seconds. The list was empty during the check-in, so this wake was planned
    // at its end.
    EXPECT_EQ(wakeSteps(), std::vector<int>{900});
    EXPECT_TRUE(asleep());
    EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
}

TEST_F(EngineWakesTest, ACheckInIsEndedOnlyByItsOwnEndAndAnotherPowerOnMeanwhileIsIgnored)
{
    wokeWithTheLidClosed();
    auto engine = waking(wakes(15));
    int checkIns = 0;
    engine->onCheckIn = [&] { ++checkIns; };
    systemPower.poweredOn.send();
    const auto first = engine->checkInUntil.get();
    loop.advance(10s);
    systemPower.poweredOn.send();
    EXPECT_EQ(engine->checkInUntil.get(), first);
    EXPECT_EQ(checkIns, 1);

    // The end of the first check-in finds another one running.
    engine->checkInUntil = now() + 25s;
    // This reaches 26 s after the first power-on: past the first check-in's end at 25.5 s, but
    // short of the new one's at 35 s.
    loop.advance(16s);
    EXPECT_TRUE(engine->checkInUntil->has_value());
    EXPECT_TRUE(sleepDisabled());
}

TEST_F(EngineWakesTest, AHoldThatBeganDuringACheckInKeepsSleepOffWithoutASleepRequest)
{
    wokeWithTheLidClosed();
    auto engine = waking(wakes(15));
    systemPower.poweredOn.send();
    // Begins while the check-in has sleep switched off, so its end must leave the switch to the
    // hold.
    engine->addHold("Asked from the phone", 60, std::nullopt, std::nullopt);
    ASSERT_TRUE(engine->holding.get());

    loop.advance(25500ms);
    EXPECT_EQ(engine->checkInUntil.get(), std::nullopt);
    EXPECT_TRUE(engine->holding.get());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarker());
    EXPECT_FALSE(asleep());
    EXPECT_TRUE(wakeSteps().empty());
}

TEST_F(EngineWakesTest, SleepThatDoesNotComeBackOnAfterACheckInIsRetriedByTheTick)
{
    wokeWithTheLidClosed();
    auto engine = waking(wakes(15));
    systemPower.poweredOn.send();
    knob("pmset.disablesleep", "fail");
    loop.advance(25500ms);
    // The failed switch is remembered here, and the marker stays for as long as sleep is still
    // off.
    EXPECT_TRUE(engine->pendingRelease.get());
    EXPECT_TRUE(holdMarker()) << "the switch is still this app's";
    EXPECT_TRUE(sleepDisabled());

    knob("pmset.disablesleep", "clear");
    ticks(1);
    EXPECT_FALSE(engine->pendingRelease.get());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarker());
}

TEST_F(EngineWakesTest, NoCheckInWithoutItsRecordOrWhenSleepStaysOn)
{
    wokeWithTheLidClosed();
    auto engine = waking(wakes(15));
    knob("pmset.disablesleep", "refuse");
    systemPower.poweredOn.send();
    EXPECT_EQ(engine->checkInUntil.get(), std::nullopt);
    EXPECT_FALSE(holdMarker());

    // Lets the switch work again, so that the blocked state folder is the only thing left to stop
    // the check-in.
    knob("pmset.disablesleep", "clear");
    testing::TempHome::blockStateFolder();
    systemPower.poweredOn.send();
    EXPECT_EQ(engine->checkInUntil.get(), std::nullopt);
    EXPECT_FALSE(sleepDisabled()) << "no record, no switch";
}

TEST_F(EngineWakesTest, GoingToSleepPlansOneWakeOfTheStepThatReachesTheNextWake)
{
    struct Case {
        const char* name;
        bool lidClosed;
        Config config;
        std::vector<int> steps;
    };
    // The step planned does not go past the wake that is wanted: 400 seconds gives 300, and 1000
    // gives 900. With the lid open only a wake time counts, not the check-ins.
    const Case cases[] = {
        {"lid closed: the check-in", true, wakes(15), {900}},
        {"lid closed: the wake time before the check-in", true, wakes(60, 400), {300}},
        {"lid open: no check-ins", false, wakes(15), {}},
        {"lid open: the wake time", false, wakes(15, 1000), {900}},
        {"nothing wanted", true, wakes(0), {}},
    };
    auto engine = waking({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control({"lid", c.lidClosed ? "close" : "open"});
        // The engine is shared by the cases, so wakes left by the one before must go first.
        forgetWakes();
        engine->apply(c.config, false);
        systemPower.willSleep.send();
        EXPECT_EQ(wakeSteps(), c.steps);
    }

    forgetWakes();
    engine->wakeReady = false;
    systemPower.willSleep.send();
    EXPECT_TRUE(wakeSteps().empty()) << "wakes need the setup";
}

TEST_F(EngineWakesTest, ARefusedWakeProbesWhetherWakesStillWork)
{
    control({"lid", "close"});
    auto engine = waking(wakes(15));
    // Only the command itself is refused here; the installed rule still lists it, so wakeReady
    // stays true.
    knob("pmset.relativewake", "refuse");
    systemPower.willSleep.send();
    EXPECT_EQ(failures("relative wake 900"), 1);
    EXPECT_TRUE(engine->wakeReady.get()) << "sudo still takes the wake commands";

    control({"knob", "pmset.relativewake", "clear"});
    fs::remove(machine.path("/private/etc/sudoers.d/quorvello"));
    // This rule allows switching sleep and sleeping but no relative wake, so the probe after the
    // next refusal clears wakeReady.
    machine.allowPmset({"-a disablesleep 1", "-a disablesleep 0", "sleepnow"});
    systemPower.willSleep.send();
    EXPECT_EQ(failures("relative wake 900"), 2);
    EXPECT_FALSE(engine->wakeReady.get());
    systemPower.willSleep.send();
    EXPECT_EQ(failures("relative wake 900"), 2) << "not tried without the setup";
}

TEST_F(EngineWakesTest, TheSleepAskedForIsRecordedWhenItComes)
{
    auto engine = waking({});
    Receipt period;
    period.closedAt = now() - 10min;
    period.sleepRequestedAt = now() - 1min;
    engine->receipt = period;
    engine->sleepRetries = 2;
    systemPower.willSleep.send();
    EXPECT_EQ(engine->receipt.get()->sleptAt, now());
    EXPECT_EQ(engine->sleepRetries.get(), 0);
    // Moves the clock so that a second sleep would leave a different time if it overwrote the
    // first.
    loop.advance(30s);
    systemPower.willSleep.send();
    EXPECT_EQ(engine->receipt.get()->sleptAt, now() - 30s) << "the first sleep is the one asked for";

    engine->snoozed = true;
    systemPower.didWake.send();
    EXPECT_FALSE(engine->snoozed.get());
}

TEST_F(EngineWakesTest, AWakeTimeReachedWhileAwakeIsUsedUpAndHeldForOnlyWithTheLidClosed)
{
    auto engine = waking(wakes(0, 5));
    ticks(4);
    EXPECT_TRUE(engine->config->wakeAt.has_value()) << "checked every fifth tick";
    ticks(1);
    EXPECT_EQ(engine->config->wakeAt, std::nullopt);
    EXPECT_EQ(Config::decode(*Files::read(StateFiles::file("config.json")))->wakeAt, std::nullopt);
    EXPECT_TRUE(engine->holds->empty()) << "the lid is open";

    control({"lid", "close"});
    // Tick 6 lets the engine read the closed lid. The five ticks after it include the tenth, on
    // which the wake time is looked at.
    ticks(1);
    engine->setupReady = false;
    engine->apply(wakes(0, 1), true);
    ticks(5);
    EXPECT_EQ(engine->config->wakeAt, std::nullopt);
    EXPECT_TRUE(engine->holds->empty()) << "the setup is not ready";

    engine->setupReady = true;
    Config later = wakes(0, 1);
    later.wakeForMinutes = 90;
    engine->apply(later, true);
    ticks(5);
    ASSERT_EQ(engine->holds->size(), 1u);
    EXPECT_EQ(engine->holds->front().reason, "Scheduled wake");
    // Compared with the hold's own start, not now(): it began on tick 15 and the clock has since
    // moved on to tick 16.
    EXPECT_EQ(engine->holds->front().until, engine->holds->front().created + 90min);
    EXPECT_TRUE(engine->holding.get());
}

TEST_F(EngineWakesTest, TheMachinesSleepAndWakeReachTheEngineOnceEachAndNeverOnceItIsGone)
{
    LinuxSystemPower machineSystemPower;
    // Must be in place before the engine is made, so that the engine listens to the machine's
    // events and not to those sent by hand.
    ScopedHost onMachine{{.systemPower = &machineSystemPower}};
    auto engine = waking(wakes(15));
    int checkIns = 0;
    engine->onCheckIn = [&] { ++checkIns; };
    engine->snoozed = true;
    // The condition never comes true, so the loop runs for the full 300 ms and an event delivered
    // twice has time to show.
    auto settle = [&] { loop.waitFor([] { return false; }, 300ms); };

    control({"lid", "close"});
    ASSERT_TRUE(loop.waitFor([&] { return !wakeSteps().empty(); }, 5s)) << "will sleep";
    control({"wake"});
    ASSERT_TRUE(loop.waitFor([&] { return checkIns > 0 && !engine->snoozed.get(); }, 5s)) << "did wake, powered on";
    settle();
    EXPECT_EQ(wakeSteps(), std::vector<int>{900});
    EXPECT_EQ(checkIns, 1);
    EXPECT_TRUE(sleepDisabled());

    engine.reset();
    // Clears the switch the check-in had set, so that it cannot keep the machine from sleeping.
    control({"set", "/rootDomain/SleepDisabled", "false"});
    control({"sleep"});
    control({"wake"});
    settle();
    EXPECT_EQ(wakeSteps(), std::vector<int>{900});
    EXPECT_EQ(checkIns, 1);
}

TEST_F(EngineWakesTest, TheWakeAndCheckInSettingsAreSavedWithinTheirLimits)
{
    auto engine = start(false);
    // Reads the file anew on each call, so the checks see what was saved and not what the engine
    // has in memory.
    auto saved = [] { return *Config::decode(*Files::read(StateFiles::file("config.json"))); };
    engine->setWake(now() + 1h, 2);
    EXPECT_EQ(saved().wakeAt, unixSeconds(now() + 1h));
    EXPECT_EQ(saved().wakeForMinutes, 5);
    engine->setWake(std::nullopt, 2000);
    EXPECT_EQ(saved().wakeAt, std::nullopt);
    EXPECT_EQ(saved().wakeForMinutes, 1440);
    // Without a number of minutes the stored 1440 stays; the calls above limited 2 to 5 and 2000
    // to 1440.
    engine->setWake(now() + 2h, std::nullopt);
    EXPECT_EQ(saved().wakeForMinutes, 1440);

    // The order matters: 45 and -15 leave 30 stored, which is what the first pair saved.
    for (const auto& [minutes, stored] : {std::pair{30, 30}, {45, 30}, {-15, 30}, {0, 0}, {60, 60}}) {
        engine->setCheckIn(minutes);
        EXPECT_EQ(saved().checkInMinutes, stored) << minutes;
        EXPECT_EQ(engine->config->checkInMinutes, stored) << minutes;
    }
}

} // namespace
} // namespace quorvello
