/*
 * Checks how an engine switches the Mac's sleep off and back on while commands, disk writes and
 * other programs get in the way. The engine records its claim in marker files: the hold marker is
 * there before sleep goes off and stays until sleep is back on, so a later instance can tell its
 * own leftover from a choice made elsewhere. Tests change state through apply() or through the
 * test machine, move the clock with ticks(), then compare the engine's fields with the machine and
 * the markers. A tick is two seconds, so 15 ticks make 30 seconds and 30 make a minute.
 */
#include "engine/EngineTest.h"

#include "platform/Heartbeat.h"
#include "platform/Journal.h"
#include "platform/Procs.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "support/ChildProcess.h"

#include <filesystem>
#include <functional>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::EngineMachineTest;
using testing::onBattery;
using testing::withMode;
using testing::writeText;

using namespace std::chrono_literals;

// Compared word for word with the engine's warning, so a changed text, or no warning at all, fails
// the tests that use it.
const char* const refused = "macOS refused to switch sleep off, so closing the lid would sleep the Mac. Run Set Up again "
                            "in Settings › General.";
const char* const keepsTrying = "Couldn't switch sleep back on yet; Quorvello keeps trying.";

// Looks at the disk and not at the engine, because the file is what a later instance has to go by
// after a crash.
bool holdMarker()
{
    return StateFiles::exists(SleepSwitch::holdMarker());
}

struct EngineSleepSwitchTest : EngineMachineTest {
    // Changes the machine's switch directly, without pmset, so it works while the
    // "pmset.disablesleep" knob is set to fail and adds nothing to the failures() counts.
    void switchedElsewhere(bool off) const
    {
        control({"set", "/rootDomain/SleepDisabled", off ? "true" : "false"});
    }
    // What an instance that died while holding leaves: sleep off and its "hold" marker.
    void leftByADeadInstance() const
    {
        switchedElsewhere(true);
        StateFiles::touch(SleepSwitch::holdMarker());
    }
    // An engine that finds that adoption running, as its start-up leaves it, now that its setup works.
    std::shared_ptr<Engine> adopting()
    {
        // The order matters: start-up settles at once and, with no working setup, would hand the
        // leftover switch back. The leftover state and its deadline are therefore put in place
        // after start().
        auto engine = start(false);
        leftByADeadInstance();
        engine->adoptedHoldUntil = now() + 30s;
        engine->setupReady = true;
        return engine;
    }
    // The adoption ended and gave the switch back: sleep is on and no marker is left.
    void expectGivenBack(Engine& engine) const
    {
        EXPECT_EQ(engine.adoptedHoldUntil.get(), std::nullopt);
        EXPECT_FALSE(sleepDisabled());
        EXPECT_FALSE(holdMarker());
    }
};

// The mode asked for is in force all the same, and every text says that sleep is not switched off, until a tick
// finds the folder writable again.
TEST_F(EngineSleepSwitchTest, AHoldWritesItsMarkerBeforeSwitchingSleepOff)
{
    auto engine = start(false);
    engine->setupReady = true;
    // A state folder that cannot be written: no marker, so sleep is not switched off.
    const fs::path folder = StateFiles::dir();
    // A plain file in place of the folder makes writes below it fail with "Not a directory", the
    // reason quoted in the long message below. Unlike changed permissions, this also stops root.
    fs::remove_all(folder);
    writeText(folder, "not a folder");
    engine->apply(withMode(Mode::on), false);
    EXPECT_EQ(engine->setupError.get(), "Quorvello couldn't write to its folder, so it won't switch sleep off");
    const std::string why = "Quorvello couldn't write to its folder (Not a directory), so it didn't switch sleep off: "
                            "closing the lid would sleep the Mac.";
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(engine->holdRefused());
    EXPECT_EQ(engine->holdRefused()->why, why) << "what the verb that asked says";
    EXPECT_EQ(engine->warning.get(), why) << "what the panel says";
    EXPECT_EQ(engine->statusLine(), "Quorvello couldn't write to its folder, sleeps when closed");
    EXPECT_EQ(engine->lidOutcome().detail, "Quorvello couldn't write to its folder");
    // The failed hold doesn't undo the setting. Mode stays on while holding stays false, and that
    // difference is what makes the next ticks try again.
    EXPECT_EQ(engine->config->mode, Mode::on);
    EXPECT_FALSE(engine->holding.get());
    EXPECT_FALSE(sleepDisabled());

    // Told once: a warning the person dismissed stays dismissed while the same failure lasts.
    engine->warning = std::nullopt;
    ticks(3);
    EXPECT_EQ(engine->warning.get(), std::nullopt);
    EXPECT_EQ(engine->statusLine(), "Quorvello couldn't write to its folder, sleeps when closed");

    fs::remove(folder);
    fs::create_directory(folder);
    // One tick is enough here: a marker that can't be written is tried again on the next tick,
    // without the 30 second wait that follows a refusal by macOS.
    ticks(1);
    EXPECT_TRUE(engine->holding.get()) << "tried again at the next tick";
    EXPECT_EQ(engine->holdRefused(), std::nullopt);
    EXPECT_EQ(engine->setupError.get(), std::nullopt);
    EXPECT_EQ(engine->statusLine(), "Awake until you turn it off");
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarker());
    // Sleep was on before this hold, so there is nothing of another program's to remember and the
    // release may switch it back on.
    EXPECT_FALSE(StateFiles::exists(SleepSwitch::offBeforeMarker()));
}

TEST_F(EngineSleepSwitchTest, ARefusedSwitchOffIsTriedAgainAfter30Seconds)
{
    // The knob makes the command fail in both directions, for "disablesleep 1" as well as
    // "disablesleep 0".
    knob("pmset.disablesleep", "fail");
    auto engine = active(withMode(Mode::on));
    EXPECT_FALSE(engine->holding.get());
    // The marker is written before the command, so a refusal has to remove it again. Left behind,
    // it would claim a switch this instance never made.
    EXPECT_FALSE(holdMarker()) << "taken back after the refusal";
    EXPECT_EQ(engine->holdFailure.get()->at, now());
    EXPECT_EQ(engine->warning.get(), refused);
    EXPECT_EQ(failures("-a disablesleep 1"), 1);

    // The setup is probed again after a refusal; here it still counts as done.
    engine->setupReady = true;
    EXPECT_EQ(engine->statusLine(), "macOS wouldn't switch sleep off, sleeps when closed");
    // 14 ticks are 28 seconds after the refusal, still too early. The next one reaches 30 seconds
    // and brings the second attempt.
    ticks(14);
    EXPECT_EQ(failures("-a disablesleep 1"), 1) << "not within 30 seconds";
    ticks(1);
    EXPECT_EQ(failures("-a disablesleep 1"), 2);

    knob("pmset.disablesleep", "clear");
    // The second refusal had the setup probed once more, so it has to be marked as done again
    // before the next attempt. The wait also starts anew, hence another 15 ticks.
    engine->setupReady = true;
    ticks(15);
    EXPECT_TRUE(engine->holding.get());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_EQ(engine->holdFailure.get(), std::nullopt);
    EXPECT_EQ(engine->warning.get(), std::nullopt);
}

TEST_F(EngineSleepSwitchTest, ARefusedReleaseKeepsTheMarkerAndIsRetriedEveryTick)
{
    auto engine = active(withMode(Mode::on));
    ASSERT_TRUE(engine->holding.get());
    knob("pmset.disablesleep", "fail");
    engine->apply(withMode(Mode::off), false);
    // Holding ends even though the command failed and sleep is still off. From here pendingRelease
    // carries the duty to switch it back on.
    EXPECT_FALSE(engine->holding.get());
    EXPECT_TRUE(engine->pendingRelease.get());
    EXPECT_EQ(engine->warning.get(), keepsTrying);
    // Sleep is still off because of this app. Without the marker, a start after a crash would take
    // it for someone else's choice and leave it off.
    EXPECT_TRUE(holdMarker());

    ticks(3);
    EXPECT_EQ(failures("-a disablesleep 0"), 4) << "once when the hold ended, then every tick";
    knob("pmset.disablesleep", "clear");
    ticks(1);
    EXPECT_FALSE(engine->pendingRelease.get());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarker());
    EXPECT_EQ(engine->warning.get(), std::nullopt) << "its own warning goes with it";
}

TEST_F(EngineSleepSwitchTest, AHoldDuringAPendingReleaseTakesTheSwitchWithoutACommand)
{
    auto engine = active(withMode(Mode::on));
    knob("pmset.disablesleep", "fail");
    engine->apply(withMode(Mode::off), false);
    ASSERT_TRUE(engine->pendingRelease.get());
    // The refused release left sleep off, so the new hold only has to take over the existing
    // state. The knob still fails, so any command sent here would be refused and counted.
    engine->apply(withMode(Mode::on), false);
    EXPECT_TRUE(engine->holding.get());
    EXPECT_FALSE(engine->pendingRelease.get());
    EXPECT_EQ(engine->warning.get(), std::nullopt) << "the release's warning goes with it";
    EXPECT_EQ(failures("-a disablesleep 1"), 0) << "sleep was off already";
    EXPECT_TRUE(holdMarker());
    EXPECT_TRUE(sleepDisabled());
}

TEST_F(EngineSleepSwitchTest, ARefusedSwitchOffDuringAPendingReleaseLeavesTheMarkerToTheRelease)
{
    auto engine = active(withMode(Mode::on));
    knob("pmset.disablesleep", "fail");
    engine->apply(withMode(Mode::off), false);
    // Something else switches sleep on before the release is tried again.
    switchedElsewhere(false);
    // Sleep is on again, so this hold needs a real command and is refused. Normally the refusal
    // would take the marker back, but the unfinished release still relies on it.
    engine->apply(withMode(Mode::on), false);
    EXPECT_FALSE(engine->holding.get());
    EXPECT_TRUE(holdMarker());
    EXPECT_EQ(engine->warning.get(), refused);

    knob("pmset.disablesleep", "clear");
    // One tick is far short of the 30 second wait, so the hold isn't tried again here. Only the
    // release runs, and it clears the marker but not a warning that isn't its own.
    ticks(1);
    EXPECT_FALSE(engine->pendingRelease.get());
    EXPECT_FALSE(holdMarker());
    EXPECT_EQ(engine->warning.get(), refused) << "another warning stays";
}

TEST_F(EngineSleepSwitchTest, AReleaseWithTheLidClosedPutsTheMacToSleepAndAsksAgainThreeTimes)
{
    auto engine = active(withMode(Mode::on));
    engine->battery = onBattery(55);
    control({"lid", "close"});
    // The engine learns of the closed lid on a tick. Sleep is still off, so closing it has not put
    // the Mac to sleep.
    ticks(1);
    ASSERT_TRUE(engine->lidClosed.get());
    ASSERT_FALSE(asleep());
    // An open lid-closed period that began at 80%. The release has to complete it with the time,
    // the reason and the battery's current 55%.
    Receipt period;
    period.closedAt = now();
    period.startPercent = 80;
    engine->receipt = period;
    // A count left from an earlier request, which the new request must set back to 0. Otherwise
    // only one of the three repeats would remain.
    engine->sleepRetries = 2;

    engine->apply(withMode(Mode::off), false);
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarker());
    EXPECT_TRUE(asleep());
    const Time requested = now();
    EXPECT_EQ(engine->sleepInfo.get(), (Engine::SleepRequest{requested, 8}));
    EXPECT_EQ(engine->receipt.get()->sleepRequestedAt, requested);
    EXPECT_EQ(engine->receipt.get()->sleptBecause, "Turned off");
    EXPECT_EQ(engine->receipt.get()->endPercent, 55);
    EXPECT_EQ(engine->sleepRetries.get(), 0);

    // The Mac woke without the lid opening: the request is repeated 1, 2 and 3 minutes after it, then never.
    control({"wake"});
    // Failing requests keep the Mac awake and can be counted. 29 ticks are 58 seconds, so the
    // first repeat comes with the 30th.
    knob("pmset.sleepnow", "fail");
    ticks(29);
    EXPECT_EQ(failures("sleepnow"), 0);
    ticks(1);
    EXPECT_EQ(failures("sleepnow"), 1);
    ticks(30);
    EXPECT_EQ(failures("sleepnow"), 2);
    ticks(30);
    EXPECT_EQ(failures("sleepnow"), 3);
    ticks(120);
    EXPECT_EQ(failures("sleepnow"), 3);
    EXPECT_EQ(engine->sleepRetries.get(), 3);
}

TEST_F(EngineSleepSwitchTest, SleepOffBeforeTheFirstHoldIsNeverSwitchedOnByUs)
{
    // Must come before the engine starts, so that the first hold finds sleep already off and
    // records that in the off-before marker.
    switchedElsewhere(true);
    auto engine = active(withMode(Mode::on));
    EXPECT_TRUE(engine->holding.get());
    EXPECT_TRUE(StateFiles::exists(SleepSwitch::offBeforeMarker()));
    EXPECT_FALSE(engine->sleepOffOutside()) << "held by this app now";

    knob("pmset.disablesleep", "fail"); // it must not even be tried
    engine->apply(withMode(Mode::off), false);
    EXPECT_FALSE(engine->pendingRelease.get());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_FALSE(holdMarker());
    EXPECT_TRUE(engine->sleepOffOutside());
    // Five ticks take in the check made on every fifth tick, the one that switches sleep back on
    // when it was left off by this app.
    ticks(5);
    EXPECT_TRUE(sleepDisabled()) << "the tick leaves another's switch alone";
    EXPECT_TRUE(StateFiles::exists(SleepSwitch::offBeforeMarker()));

    switchedElsewhere(false);
    ticks(5);
    EXPECT_FALSE(StateFiles::exists(SleepSwitch::offBeforeMarker()));
    EXPECT_FALSE(engine->sleepOffOutside());
    EXPECT_TRUE(logged.empty());
}

TEST_F(EngineSleepSwitchTest, SleepSwitchedOnWhileHoldingIsSwitchedOffAgainEveryFifthTick)
{
    switchedElsewhere(true);
    auto engine = active(withMode(Mode::on));
    ASSERT_TRUE(StateFiles::exists(SleepSwitch::offBeforeMarker()));
    switchedElsewhere(false);
    ticks(4);
    EXPECT_FALSE(sleepDisabled());
    ticks(1);
    EXPECT_TRUE(sleepDisabled());
    EXPECT_FALSE(StateFiles::exists(SleepSwitch::offBeforeMarker())) << "ours to switch back on now";
    // The engine itself switched sleep off the second time, so this release does switch it back
    // on, although sleep was off before the first hold.
    engine->apply(withMode(Mode::off), false);
    EXPECT_FALSE(sleepDisabled());

    engine->apply(withMode(Mode::on), false);
    switchedElsewhere(false);
    knob("pmset.disablesleep", "fail");
    ticks(5);
    EXPECT_EQ(engine->warning.get(),
              "Sleep was switched back on by something else and Quorvello couldn't switch it off again.");
    knob("pmset.disablesleep", "clear");
    ticks(5);
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(engine->warning->has_value()) << "a later success leaves the warning";
}

TEST_F(EngineSleepSwitchTest, SleepIsSwitchedOffAgainOnlyOnceItsMarkerIsWritten)
{
    auto engine = active(withMode(Mode::on));
    ASSERT_TRUE(sleepDisabled());
    // The marker cannot be written any more: something that is no file stands in its place.
    StateFiles::remove(SleepSwitch::holdMarker());
    // A directory with something in it can be neither overwritten as a file nor deleted by a plain
    // remove, so the marker stays unwritable until remove_all below.
    fs::create_directories(SleepSwitch::holdMarker() / "in the way");
    switchedElsewhere(false);
    ticks(5);
    EXPECT_FALSE(sleepDisabled()) << "no switch without its record: a crash now would leave it for good";
    EXPECT_EQ(engine->setupError.get(), "Quorvello couldn't write to its folder, so it won't switch sleep off");
    EXPECT_EQ(engine->warning.get(),
              "Sleep was switched back on by something else and Quorvello couldn't switch it off again.");

    fs::remove_all(SleepSwitch::holdMarker());
    ticks(5);
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarker());
}

TEST_F(EngineSleepSwitchTest, SleepLeftOffWithoutAHoldIsSwitchedBackOn)
{
    auto engine = active(withMode(Mode::off));
    // Put in place while the engine runs and without an adoption deadline, so it is the fifth-tick
    // check that finds it, not start-up.
    leftByADeadInstance();
    control({"lid", "close"});
    ticks(4);
    EXPECT_TRUE(sleepDisabled()) << "until the fifth tick";
    ticks(1);
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarker());
    EXPECT_TRUE(asleep()) << "with the lid closed it is put to sleep";
}

// A sleep switch left off by a dead instance: kept off while something could want it, for at most 30 seconds.
TEST_F(EngineSleepSwitchTest, AnAdoptedSwitchIsTakenOverByAHoldOfThisInstance)
{
    auto engine = adopting();
    engine->apply(withMode(Mode::on), false);
    // The tick ends the adoption because a hold now owns the switch. Sleep stays off throughout,
    // and the marker makes it count as this app's own.
    ticks(1);
    EXPECT_EQ(engine->adoptedHoldUntil.get(), std::nullopt);
    EXPECT_TRUE(engine->holding.get());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarker());
    EXPECT_FALSE(SleepSwitch::notOurs());
}

TEST_F(EngineSleepSwitchTest, AnAdoptedSwitchNobodyTakesOverGoesBackOnAfter30Seconds)
{
    auto engine = adopting();
    control({"lid", "close"});
    // 15 ticks land exactly on the 30 second deadline, which still counts as within it. The
    // adoption ends on the 16th, at 32 seconds.
    ticks(15);
    EXPECT_TRUE(engine->adoptedHoldUntil->has_value());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_FALSE(asleep());
    ticks(1);
    expectGivenBack(*engine);
    EXPECT_TRUE(asleep()) << "the lid is closed";
}

TEST_F(EngineSleepSwitchTest, AnAdoptedSwitchThatNothingCouldWantGoesBackOnAtOnce)
{
    auto engine = adopting();
    // Set directly and not through apply(), so it is the tick that notices nothing could want the
    // switch, long before the deadline.
    engine->config = withMode(Mode::off);
    ticks(1);
    expectGivenBack(*engine);
    EXPECT_FALSE(asleep()) << "the lid is open";
}

TEST_F(EngineSleepSwitchTest, StartUpPutsBackWhatADeadInstanceLeft)
{
    struct Case {
        const char* what;
        bool sleepOff;
        bool marker;
        bool sleepOffAfter;
        bool offBeforeAfter;
    };
    const Case cases[] = {
        // Without its setup the engine cannot want the switch, so the adoption ends at the first settle.
        {"sleep left off with the marker", true, true, false, false},
        {"sleep off by someone else", true, false, true, true},
        {"a marker of sleep that is on again", false, true, false, false},
    };
    for (const auto& c : cases) {
        switchedElsewhere(c.sleepOff);
        // The second case leaves this marker behind, and it would otherwise carry over into the
        // third.
        StateFiles::remove(SleepSwitch::offBeforeMarker());
        if (c.marker)
            StateFiles::touch(SleepSwitch::holdMarker());
        auto engine = start(false);
        EXPECT_EQ(engine->adoptedHoldUntil.get(), std::nullopt) << c.what;
        EXPECT_EQ(sleepDisabled(), c.sleepOffAfter) << c.what;
        EXPECT_FALSE(holdMarker()) << c.what;
        EXPECT_EQ(StateFiles::exists(SleepSwitch::offBeforeMarker()), c.offBeforeAfter) << c.what;
    }
}

TEST_F(EngineSleepSwitchTest, StartUpResumesTheProcessesADeadInstancePaused)
{
    ChildProcess child;
    child.stop();
    // The journal entry holds the start time and path along with the process id, all read from the
    // live child so that they match it.
    const Touched paused{child.pid(), Procs::startTime(child.pid()).value(), Procs::path(child.pid()).value(), true};
    ASSERT_TRUE(Journal::save({paused}));
    auto engine = start(false);
    EXPECT_TRUE(child.resumes());
    EXPECT_TRUE(engine->touched->empty());
    EXPECT_FALSE(StateFiles::exists(StateFiles::file("touched.json")));

    // Cut-off JSON can't be decoded. The file stays because it may be the only record of processes
    // still paused.
    writeText(StateFiles::file("touched.json"), "[{");
    engine = start(false);
    EXPECT_TRUE(StateFiles::exists(StateFiles::file("touched.json"))) << "an undecodable journal is kept";
}

TEST_F(EngineSleepSwitchTest, ShutdownGivesBackWhatThisInstanceHolds)
{
    struct Case {
        const char* what;
        std::function<void(Engine&)> state;
        // What the machine should show after shutdown(). markerAfter also stands for the heartbeat
        // file, since both stay only while sleep is left off.
        bool sleepOffAfter;
        bool markerAfter;
    };
    const std::vector<Case> cases = {
        {"released", [](Engine&) {}, false, false},
        {"holding", [](Engine& e) { e.apply(withMode(Mode::on), false); }, false, false},
        {"a pending release",
         [this](Engine& e) {
             e.apply(withMode(Mode::on), false);
             knob("pmset.disablesleep", "fail");
             e.apply(withMode(Mode::off), false);
             knob("pmset.disablesleep", "clear");
         },
         false, false},
        {"a release still refused",
         [this](Engine& e) {
             e.apply(withMode(Mode::on), false);
             // The knob stays on "fail" through shutdown(), so the release is refused there too,
             // and sleep, marker and heartbeat all remain.
             knob("pmset.disablesleep", "fail");
         },
         true, true},
        {"an adoption",
         [this](Engine& e) {
             leftByADeadInstance();
             e.adoptedHoldUntil = now() + 30s;
         },
         false, false},
        {"a phone check-in",
         [this](Engine& e) {
             StateFiles::touch(SleepSwitch::holdMarker());
             // A fatal assertion leaves only this lambda, so the loop below would still go on with
             // the case.
             ASSERT_TRUE(SleepSwitch::switchOff());
             e.checkInUntil = now() + 25s;
         },
         false, false},
    };
    for (const auto& c : cases) {
        auto engine = active(withMode(Mode::off));
        ticks(1);
        c.state(*engine);
        // Shows that the heartbeat file existed beforehand. Without this, its absence after
        // shutdown() would prove nothing.
        ASSERT_TRUE(StateFiles::exists(Heartbeat::file())) << c.what;
        engine->shutdown();
        EXPECT_FALSE(engine->holding.get()) << c.what;
        EXPECT_EQ(sleepDisabled(), c.sleepOffAfter) << c.what;
        EXPECT_EQ(holdMarker(), c.markerAfter) << c.what;
        EXPECT_EQ(StateFiles::exists(Heartbeat::file()), c.markerAfter)
            << c.what << ": kept while something is left changed";

        // Undoes what the refused case leaves, so the next engine starts with a working command,
        // sleep on and no marker.
        knob("pmset.disablesleep", "clear");
        switchedElsewhere(false);
        StateFiles::remove(SleepSwitch::holdMarker());
    }
}

TEST_F(EngineSleepSwitchTest, APassiveEngineNeitherSwitchesNorShutsDownAnything)
{
    leftByADeadInstance();
    // A heartbeat written by something other than the engine under test, which a passive engine
    // must not remove when it shuts down.
    Heartbeat::Beater().beat();
    auto engine = start(true);
    // With a working setup and mode off, an active engine would give this leftover switch back, so
    // the unchanged state comes from being passive.
    engine->setupReady = true;
    engine->apply(withMode(Mode::off), false);
    engine->shutdown();
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarker());
    EXPECT_TRUE(StateFiles::exists(Heartbeat::file()));
}

} // namespace
} // namespace quorvello
