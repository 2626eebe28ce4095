/*
 * Runs the Linux services against an emulated machine whose state the tests change with its
 * control tool, then compares what the services answer. Reads are made directly after a change,
 * while notices arrive only as the test turns its loop. Knobs make single functions fail or go
 * missing, to tell a refusal from an absence, which is mostly given as nullopt. A watch lasts as
 * long as the registration it returned, so the tests keep that in a variable and reset it to check
 * that the notices stop.
 */
#include "hostlinux/LinuxServices.h"

#include "core/VirtualLoop.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::TempMachine;

using namespace std::chrono_literals;

// Each test on an emulated machine of its own, with a loop that the machine's notices reach.
class LinuxServices : public ::testing::Test {
protected:
    // Runs the loop long enough for a notice still on its way to arrive.
    void settle() { loop.waitFor([] { return false; }, 300ms); }

    // Declared before the loop, so it is there first and is destroyed after it.
    TempMachine machine;
    VirtualLoop loop;
};

// The services are made once and read again after each change, so one that kept its first answer
// would fail here.
TEST_F(LinuxServices, ReadTheEmulatedMachineAsItIsNow)
{
    LinuxPowerManagement power;
    LinuxBatteryController battery;
    LinuxDisplayConfiguration displays;
    LinuxSysctl sysctl;

    EXPECT_EQ(power.rootDomain("SleepDisabled"), Json(false));
    EXPECT_EQ(power.rootDomain("NoSuchKey"), std::nullopt);
    // A key present with a null value reads the same as a key that is not there.
    ASSERT_EQ(machine.control({"set", "/rootDomain/AppleClamshellState", "null"}).code, 0);
    EXPECT_EQ(power.rootDomain("AppleClamshellState"), std::nullopt);

    auto controller = battery.properties();
    ASSERT_TRUE(controller);
    EXPECT_EQ((*controller)["CurrentCapacity"], 4000);
    ASSERT_EQ(machine.control({"battery", "none"}).code, 0);
    EXPECT_EQ(battery.properties(), std::nullopt);

    ASSERT_EQ(machine.control({"display", "attach"}).out, "2\n");
    ASSERT_EQ(machine.control({"display", "off", "1"}).code, 0);
    // The flag beside each id does not say whether the display is on: display 1 has just been
    // turned off and is listed with true. Being off takes it out of screens() only.
    const std::vector<ListedDisplay> both{{1, true}, {2, false}};
    EXPECT_EQ(displays.onlineDisplays(), both);
    EXPECT_EQ(displays.screens(), (std::vector<ListedDisplay>{{2, false}}));

    EXPECT_EQ(sysctl.wakeTime(), std::nullopt) << "not woken since boot";
    ASSERT_EQ(machine.control({"set", "/sleep/lastWake", "1700000123.5"}).code, 0);
    EXPECT_EQ(sysctl.wakeTime(), 1700000123.5);

    LinuxPowerAssertions assertions;
    EXPECT_EQ(assertions.byProcess(), Json::object());
    ASSERT_EQ(machine.control({"assertion", "add", "4242", "PreventSystemSleep", "Render", "--since", "1700000000"}).code,
              0);
    // The answer maps each pid, as text, to an array of its assertions. The comparison is exact,
    // so it also shows that this holder has no OwnerStart, unlike the assertion this process
    // creates in the next test.
    const Json held = {{"AssertionId", 1},  {"AssertType", "PreventSystemSleep"},  {"AssertName", "Render"},
                       {"Process Name", ""}, {"AssertStartWhen", 1700000000.0}};
    EXPECT_EQ(assertions.byProcess(), Json({{"4242", {held}}})) << "a holder not running at creation stays";
    ASSERT_EQ(machine.control({"knob", "assertion.query", "fail"}).code, 0);
    // A failed query gives nullopt, which callers can tell from the empty object that means nobody
    // holds an assertion.
    EXPECT_EQ(assertions.byProcess(), std::nullopt) << "the query fails";
}

// This process's own assertions are the machine's, held by its pid with its start time, until released.
TEST_F(LinuxServices, ThisProcessCreatesAndReleasesItsOwnAssertions)
{
    LinuxPowerAssertions assertions;
    const auto id = assertions.create("PreventUserIdleDisplaySleep", 255, "Dark screen");
    ASSERT_TRUE(id);
    // Were this pid not in the answer, the lookup would give a null value of size 0, and the size
    // check below would end the test before held[0] is read.
    const Json held = assertions.byProcess().value()[std::to_string(::getpid())];
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]["AssertionId"], *id);
    EXPECT_EQ(held[0]["AssertType"], "PreventUserIdleDisplaySleep");
    EXPECT_EQ(held[0]["AssertLevel"], 255);
    EXPECT_EQ(held[0]["AssertName"], "Dark screen");
    EXPECT_TRUE(held[0]["OwnerStart"].is_number_unsigned()) << "it ends with this process";

    EXPECT_TRUE(assertions.release(*id));
    EXPECT_EQ(assertions.byProcess(), Json::object());
    EXPECT_FALSE(assertions.release(*id)) << "released already";

    // A refused creation must give no id and also leave nothing behind in the machine's list.
    ASSERT_EQ(machine.control({"knob", "assertion.create", "fail"}).code, 0);
    EXPECT_EQ(assertions.create("PreventUserIdleSystemSleep", 255, "Refused"), std::nullopt);
    EXPECT_EQ(assertions.byProcess(), Json::object());
}

// With QUORVELLO_ROOT naming an empty directory there is no machine state to read. Each service is
// made after the variable is set. Plain lists come back empty, the thermal state falls back to
// nominal, and the other readings are nullopt.
TEST_F(LinuxServices, WithoutAMachineThereIsNothing)
{
    TempDir empty;
    ScopedEnv root("QUORVELLO_ROOT", empty.path().string());
    EXPECT_EQ(LinuxPowerManagement().rootDomain("SleepDisabled"), std::nullopt);
    EXPECT_EQ(LinuxBatteryController().properties(), std::nullopt);
    EXPECT_EQ(LinuxDisplayConfiguration().onlineDisplays(), std::nullopt);
    EXPECT_TRUE(LinuxDisplayConfiguration().screens().empty());
    EXPECT_FALSE(LinuxDisplayConfiguration().canSwitchDisplays());
    EXPECT_EQ(LinuxDisplayConfiguration().brightness(1), std::nullopt);
    EXPECT_EQ(LinuxDisplayConfiguration().setBrightness(1, 0.5f), std::nullopt);
    EXPECT_EQ(LinuxDisplayConfiguration().currentSession(), std::nullopt);
    EXPECT_EQ(LinuxThermalMonitor().thermalState(), ThermalState::nominal);
    EXPECT_EQ(LinuxSysctl().wakeTime(), std::nullopt);
    EXPECT_EQ(LinuxPowerAssertions().byProcess(), std::nullopt);
    EXPECT_EQ(LinuxPowerAssertions().create("PreventUserIdleSystemSleep", 255, "Work"), std::nullopt);
    EXPECT_TRUE(LinuxRunningApps().list().empty());
    EXPECT_EQ(LinuxKeyBag().gracePeriodInfo(), std::nullopt);
}

// Walks through what the machine can hold: a dictionary, no answer, a value of another shape, and
// no key bag at all. The second and the last both read as nullopt.
TEST_F(LinuxServices, TheKeyBagAnswersWithTheMachinesDictionaryUnlessItHasNone)
{
    EXPECT_EQ(LinuxKeyBag().gracePeriodInfo(), (Json{{"GracePeriod", 0}}));
    ASSERT_EQ(machine.control({"grace", "300"}).code, 0);
    EXPECT_EQ(LinuxKeyBag().gracePeriodInfo(), (Json{{"GracePeriod", 300}}));
    ASSERT_EQ(machine.control({"grace", "none"}).code, 0);
    EXPECT_EQ(LinuxKeyBag().gracePeriodInfo(), std::nullopt) << "the function returns nothing";
    ASSERT_EQ(machine.control({"set", "/mobileKeyBag", "[300]"}).code, 0);
    // Braces make this the JSON array [300], the very value set above, and not the number 300.
    EXPECT_EQ(LinuxKeyBag().gracePeriodInfo(), (Json{300})) << "whatever it returns, for the reader to judge";
    ASSERT_EQ(machine.control({"unset", "/mobileKeyBag"}).code, 0);
    EXPECT_EQ(LinuxKeyBag().gracePeriodInfo(), std::nullopt) << "no framework";
}

// Reads the state and watches for its changes separately: a reading needs no turn of the loop, a
// notice does.
TEST_F(LinuxServices, TheThermalStateAndItsChangesComeFromTheMachine)
{
    LinuxThermalMonitor thermal;
    int notices = 0;
    auto registration = thermal.watchThermalState(loop, [&] { ++notices; });
    ASSERT_TRUE(registration);
    EXPECT_EQ(thermal.thermalState(), ThermalState::nominal);

    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    settle();
    EXPECT_EQ(notices, 0) << "the lid is no thermal change";
    ASSERT_EQ(machine.control({"thermal", "serious"}).code, 0);
    ASSERT_TRUE(loop.waitFor([&] { return notices > 0; }, 5s));
    // The wait above ends at the first notice; turning the loop a little longer lets a repeated
    // one show up in the count.
    settle();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(thermal.thermalState(), ThermalState::serious);

    // The loop does not turn between the change and the reading, so each state must come from the
    // machine itself and not from a notice.
    for (auto [word, state] : {std::pair{"fair", ThermalState::fair}, {"critical", ThermalState::critical},
                               {"nominal", ThermalState::nominal}}) {
        ASSERT_EQ(machine.control({"thermal", word}).code, 0);
        EXPECT_EQ(thermal.thermalState(), state) << word;
    }
    ASSERT_EQ(machine.control({"set", "/thermalState", "\"scorching\""}).code, 0);
    EXPECT_EQ(thermal.thermalState(), ThermalState::nominal) << "a word it does not know";

    // The loop has not turned since the changes above, so their notices may still be on their way.
    // Once the registration has ended, neither those nor the one for the next change may be
    // counted.
    registration.reset();
    notices = 0;
    ASSERT_EQ(machine.control({"thermal", "critical"}).code, 0);
    settle();
    EXPECT_EQ(notices, 0);
}

// Covers success, refusal and a missing function, for switching and for brightness. Each refusal
// is followed by a check that the machine's state stayed as it was.
TEST_F(LinuxServices, DisplaysSwitchAndDimWithTheMachinesResultCodes)
{
    LinuxDisplayConfiguration displays;
    // A failed ASSERT in here returns from the lambda only: the failure is recorded, but the test
    // goes on.
    auto knob = [&](const char* name, const char* setting) {
        ASSERT_EQ(machine.control({"knob", name, setting}).code, 0);
    };

    EXPECT_TRUE(displays.canSwitchDisplays());
    EXPECT_EQ(displays.switchDisplay(1, false), DisplayConfiguration::success);
    EXPECT_TRUE(displays.screens().empty());
    EXPECT_EQ(displays.onlineDisplays(), (std::vector<ListedDisplay>{{1, true}})) << "off, still online";
    EXPECT_EQ(displays.switchDisplay(7, true), DisplayConfiguration::illegalArgument);
    knob("display.configure", "fail");
    EXPECT_EQ(displays.switchDisplay(1, true), DisplayConfiguration::failure);
    // A number set on the knob comes back unchanged as the result code.
    knob("display.configure", "1004");
    EXPECT_EQ(displays.switchDisplay(1, true), 1004);
    knob("display.configure", "missing");
    EXPECT_FALSE(displays.canSwitchDisplays());
    EXPECT_EQ(displays.switchDisplay(1, true), DisplayConfiguration::notImplemented);
    // Display 1 has been off since the first switch, so an empty list shows that no later call
    // turned it on.
    EXPECT_TRUE(displays.screens().empty()) << "none of these switched it";

    EXPECT_EQ(displays.brightness(1), 0.75f);
    EXPECT_EQ(displays.setBrightness(1, 0.1f), 0);
    EXPECT_EQ(displays.brightness(1), 0.1f);
    EXPECT_NE(displays.setBrightness(9, 0.5f), 0);
    knob("brightness.set", "fail");
    EXPECT_NE(displays.setBrightness(1, 0.5f), 0);
    knob("brightness.set", "missing");
    // A missing function gives no result code at all, where a refused call gives one other than 0.
    EXPECT_EQ(displays.setBrightness(1, 0.5f), std::nullopt);
    for (const char* setting : {"fail", "missing"}) {
        knob("brightness.get", setting);
        EXPECT_EQ(displays.brightness(1), std::nullopt) << setting;
    }
    // Read from the machine's state because brightness.get is still missing. The value is the 0.1
    // set earlier, so none of the later attempts at 0.5 took effect.
    EXPECT_EQ(machine.state().displays().front().brightness, 0.1f);

    EXPECT_EQ(displays.currentSession(), (Json{{"CGSSessionScreenIsLocked", false}}));
    ASSERT_EQ(machine.control({"lock"}).code, 0);
    EXPECT_EQ(displays.currentSession(), (Json{{"CGSSessionScreenIsLocked", true}}));
}

// Counts the notices of the machine's sleep and wake.
struct PowerNotices {
    // The tests fill these by position, so their order matters: {1, 0, 0} means one willSleep and
    // nothing else.
    int willSleep = 0, didWake = 0, poweredOn = 0;
    bool operator==(const PowerNotices&) const = default;
};

// Two sources are followed at once: the workspace tells of sleep and wake, the system power
// registration of power coming on. Comparing all three counts together catches a notice that came
// twice or from the wrong event.
TEST_F(LinuxServices, SleepAndWakeAreAnnouncedOnceEach)
{
    LinuxSystemPower power;
    PowerNotices notices;
    auto workspace = power.watchWorkspace(loop, [&] { ++notices.willSleep; }, [&] { ++notices.didWake; });
    auto system = power.registerForSystemPower(loop, [&] { ++notices.poweredOn; });
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(system);

    ASSERT_EQ(machine.control({"sleep"}).code, 0);
    ASSERT_TRUE(loop.waitFor([&] { return notices.willSleep > 0; }, 5s));
    settle();
    EXPECT_EQ(notices, (PowerNotices{1, 0, 0}));
    ASSERT_EQ(machine.control({"wake"}).code, 0);
    // Waits for both, as the two notices come from separate registrations.
    ASSERT_TRUE(loop.waitFor([&] { return notices.didWake > 0 && notices.poweredOn > 0; }, 5s));
    settle();
    EXPECT_EQ(notices, (PowerNotices{1, 1, 1}));
    ASSERT_EQ(machine.control({"wake"}).code, 0);
    ASSERT_EQ(machine.control({"thermal", "fair"}).code, 0);
    settle();
    EXPECT_EQ(notices, (PowerNotices{1, 1, 1})) << "awake already, and no sleep";

    // With both registrations ended, the counts must stay the same whatever the lid does.
    workspace.reset();
    system.reset();
    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    ASSERT_EQ(machine.control({"lid", "open"}).code, 0);
    settle();
    EXPECT_EQ(notices, (PowerNotices{1, 1, 1}));

    ASSERT_EQ(machine.control({"knob", "powerEvents.register", "fail"}).code, 0);
    EXPECT_FALSE(power.registerForSystemPower(loop, [] {}));
    EXPECT_TRUE(power.watchWorkspace(loop, [] {}, [] {})) << "the workspace's notices need no registration";
}

TEST_F(LinuxServices, ADisplaysNotchIsSetAndTakenAwayByTheControlToolAndTheDisplayWatchHearsOfIt)
{
    LinuxDisplayConfiguration displays;
    int notices = 0;
    auto watch = displays.watchDisplays(loop, [&] { ++notices; });
    ASSERT_TRUE(watch);
    // Gives one entry for each display in order, nullopt where it has no notch, so entry 1 is
    // display 2.
    const auto notches = [&] { return displays.notches(); };

    ASSERT_EQ(machine.control({"display", "attach"}).out, "2\n");
    ASSERT_EQ(machine.control({"display", "notch", "2", "32", "600", "620.5"}).code, 0);
    EXPECT_EQ(notches(), (std::vector<std::optional<DisplayNotch>>{std::nullopt, DisplayNotch{32, 600, 620.5}}));
    ASSERT_TRUE(loop.waitFor([&] { return notices > 0; }, 5s)) << "the display watch hears of the notch";
    ASSERT_EQ(machine.control({"display", "brightness", "2", "0.5"}).code, 0);
    EXPECT_EQ(machine.state().displayNotch(2), (DisplayNotch{32, 600, 620.5})) << "kept as the display changes";

    // Too few numbers, a negative one, a word in place of a number, and nothing at all are each
    // refused with status 2. A well-formed command for a display that does not exist gives status
    // 1.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"display", "notch", "2", "32", "600"}, {"display", "notch", "2", "-1", "0", "0"},
          {"display", "notch", "2", "32", "wide", "0"}, {"display", "notch", "2"}})
        EXPECT_EQ(machine.control(wrong).code, 2) << wrong.back();
    EXPECT_EQ(machine.control({"display", "notch", "9", "none"}).code, 1) << "no such display";

    ASSERT_EQ(machine.control({"display", "notch", "2", "none"}).code, 0);
    EXPECT_EQ(notches(), (std::vector<std::optional<DisplayNotch>>{std::nullopt, std::nullopt}));
    // Writes the state directly, past the tool's checks on its arguments, to leave a notch with
    // only its inset. Index 0 is the first display.
    ASSERT_EQ(machine.control({"set", "/displays/0/notch", "{\"inset\": 32}"}).code, 0);
    EXPECT_EQ(notches()[0], std::nullopt) << "an incomplete notch is none";
}

} // namespace
} // namespace quorvello
