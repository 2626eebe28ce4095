/*
 * Runs the quorvello-machine program against a temporary emulated machine and checks its exit
 * codes, its output and the state and events it leaves. Most cases send commands through
 * TempMachine and read the result back through MachineState, so they cover the command line and
 * the stored state together. In these cases 0 means done, 1 a request the machine cannot meet,
 * such as an unknown display, and 2 a command or value that is not understood.
 */
#include "machine/Assertions.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvello {
namespace {

using testing::machineExecutable;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempMachine;

TEST(Control, InitInstallsTheStandInsAndTheHostsToolsAndKeepsTheState)
{
    TempMachine machine;
    // The tools are links to the one program. read_symlink gives the target as written, so the
    // expected path must be the canonical one.
    for (const char* tool : {"/usr/bin/pmset", "/usr/bin/sudo", "/usr/bin/tmutil", "/usr/bin/defaults",
                             "/bin/launchctl", "/usr/bin/osascript", "/usr/bin/xcrun", "/usr/bin/open"})
        EXPECT_EQ(std::filesystem::read_symlink(machine.path(tool)), std::filesystem::canonical(machineExecutable()))
            << tool;
    const std::string caffeinate = machine.path("/usr/bin/caffeinate");
    EXPECT_FALSE(std::filesystem::is_symlink(caffeinate)) << "a file of its own, which its processes run";
    EXPECT_EQ(testing::readText(caffeinate), testing::readText(machineExecutable()));
    // This link leads out of the emulated machine to the host's own tool at the same path.
    EXPECT_EQ(std::filesystem::read_symlink(machine.path("/usr/sbin/visudo")), "/usr/sbin/visudo");
    EXPECT_TRUE(std::filesystem::is_directory(machine.path("/private/etc/sudoers.d")));
    EXPECT_EQ(machine.state().json(), MachineState::fresh().json());

    // A value other than the default is needed to tell the two forms of init apart: plain init
    // keeps "serious", while --fresh goes back to "nominal".
    ASSERT_EQ(machine.control({"thermal", "serious"}).code, 0);
    ASSERT_EQ(machine.control({"init"}).code, 0);
    EXPECT_EQ(machine.state().thermalState(), "serious");
    ASSERT_EQ(machine.control({"init", "--fresh"}).code, 0);
    EXPECT_EQ(machine.state().thermalState(), "nominal");
}

TEST(Control, NeedsAMachineOtherThanTheRealRoot)
{
    {
        // nullopt stands for an unset variable. The inner scope ends this setting before the
        // variable gets a value below.
        ScopedEnv root("QUORVELLO_ROOT", std::nullopt);
        auto result = Shell::run(machineExecutable(), {"init"});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "quorvello-machine: set QUORVELLO_ROOT to the folder of an emulated machine, such as the "
                              "build/machine that scripts/run uses\n");
    }
    // Here the variable is set and the folder exists, but no machine was ever made in it, which is
    // a different failure with its own message.
    TempDir empty;
    ScopedEnv root("QUORVELLO_ROOT", empty.path().string());
    auto result = Shell::run(machineExecutable(), {"show"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("no machine"), std::string::npos);
    // The root is still the folder without a machine, so the answers about usage and help do not
    // depend on having one.
    EXPECT_EQ(Shell::run(machineExecutable(), {"bogus"}).code, 2);
    const auto bare = Shell::run(machineExecutable(), {});
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out.rfind("usage: quorvello-machine <command>", 0), 0u) << bare.out;
    EXPECT_EQ(Shell::run(machineExecutable(), {"help"}).code, 0);
}

TEST(Control, ShowsSetsAndUnsetsAnyValue)
{
    TempMachine machine;
    // Values are printed as JSON, hence the quotes around a string.
    EXPECT_EQ(machine.control({"show", "/thermalState"}).out, "\"nominal\"\n");
    // A value is read as JSON where it parses: the inner quotes keep "4000" a string and 0.25
    // becomes a number. A bare yes is not JSON and is stored as a string.
    EXPECT_EQ(machine.control({"set", "/battery/CurrentCapacity", "\"4000\""}).code, 0);
    EXPECT_EQ((*machine.state().battery())["CurrentCapacity"], "4000");
    EXPECT_EQ(machine.control({"set", "/session/CGSSessionScreenIsLocked", "yes"}).code, 0);
    EXPECT_EQ(*machine.state().session("CGSSessionScreenIsLocked"), "yes");
    EXPECT_EQ(machine.control({"set", "/displays/0/brightness", "0.25"}).code, 0);
    EXPECT_EQ(machine.state().displays()[0].brightness, 0.25);
    // The lid exists as long as this key does. Removing it makes a second unset fail and makes the
    // lid command below answer that there is no lid.
    EXPECT_EQ(machine.control({"unset", "/rootDomain/AppleClamshellState"}).code, 0);
    EXPECT_FALSE(machine.state().hasLid());
    EXPECT_EQ(machine.control({"unset", "/rootDomain/AppleClamshellState"}).code, 1);
    EXPECT_EQ(machine.control({"show", "/nothing"}).code, 1);
    // A path without its leading slash is a usage error, unlike a well-formed path that leads
    // nowhere.
    EXPECT_EQ(machine.control({"set", "no-slash", "1"}).code, 2);

    auto lid = machine.control({"lid", "close"});
    EXPECT_EQ(lid.code, 1);
    EXPECT_NE(lid.out.find("no lid"), std::string::npos);
}

TEST(Control, KnobsTakeOnlyTheirValues)
{
    TempMachine machine;
    EXPECT_EQ(machine.control({"knob", "pmset.sleepnow", "fail"}).code, 0);
    // Stored as the number 1001, not as text, as the check further down shows.
    EXPECT_EQ(machine.control({"knob", "display.configure", "1001"}).code, 0);
    EXPECT_EQ(machine.control({"knob", "pmset.sleepnow", "maybe"}).code, 2);
    EXPECT_EQ(machine.control({"knob", "pmset.sleepnow", "missing"}).code, 2) << "only a display function is missing";
    EXPECT_EQ(machine.control({"knob", "brightness.get", "missing"}).code, 0);
    // An unknown knob gives 1, whereas a known knob with a value it does not take gives 2.
    EXPECT_EQ(machine.control({"knob", "no.such.knob", "fail"}).code, 1);
    EXPECT_EQ(machine.control({"prompt", "later"}).code, 2);
    EXPECT_EQ(machine.control({"prompt", "cancel"}).code, 0);
    EXPECT_EQ(machine.state().promptAnswer(), PromptAnswer::cancel);
    EXPECT_EQ(*machine.state().knob("display.configure"), 1001);

    // Each line has the name, a tab, the value as JSON or a dash when the knob is not set, and
    // another tab.
    auto listing = machine.control({"knobs"}).out;
    EXPECT_NE(listing.find("pmset.sleepnow\t\"fail\"\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find("tmutil.enable\t-\t"), std::string::npos);
    EXPECT_EQ(machine.control({"knob", "pmset.sleepnow", "clear"}).code, 0);
    EXPECT_FALSE(machine.state().knob("pmset.sleepnow"));
}

TEST(Control, ChangesTheMachineAsEventsWould)
{
    TempMachine machine;
    // The order matters: the charger and the second display come before the lid closes, so closing
    // it leaves the machine awake, and the expected events follow the same order.
    EXPECT_EQ(machine.control({"battery", "percent", "15"}).code, 0);
    EXPECT_EQ(machine.control({"battery", "charger", "on"}).code, 0);
    EXPECT_EQ(machine.control({"lid", "angle", "300"}).code, 0);
    // The command prints the id of the new display, which is 2 because the built-in one is 1.
    EXPECT_EQ(machine.control({"display", "attach"}).out, "2\n");
    EXPECT_EQ(machine.control({"display", "off", "1"}).code, 0);
    EXPECT_EQ(machine.control({"lock"}).code, 0);
    EXPECT_EQ(machine.control({"grace", "300"}).code, 0);
    EXPECT_EQ(machine.control({"energy", "counter", std::to_string(::getpid()), "1000"}).code, 0);
    EXPECT_EQ(machine.control({"lid", "close"}).code, 0);

    const MachineState state = machine.state();
    const Json& battery = *state.battery();
    // Integer division, so the percentage is rounded down.
    EXPECT_EQ(battery["CurrentCapacity"].get<int>() * 100 / battery["MaxCapacity"].get<int>(), 15);
    EXPECT_TRUE(state.externalPower());
    EXPECT_TRUE(state.externalConnected());
    EXPECT_FALSE(state.displays()[0].enabled);
    EXPECT_EQ(*state.session("CGSSessionScreenIsLocked"), true);
    EXPECT_EQ(*state.keyBag(), (Json{{"GracePeriod", 300}}));
    EXPECT_TRUE(state.clamshellClosed());
    EXPECT_FALSE(state.sleepState().asleep);  // clamshell mode: external display and charger
    EXPECT_EQ(*state.lidSensorReport(), Json::array({1, 0, 0}));
    // The charger accounts for two of these, the power source and the battery. The lid angle, the
    // grace period and the energy counter raise none, and there is no sleep event because the
    // machine stays awake.
    EXPECT_EQ(machine.events(), (std::vector<std::string>{"battery changed", "power source AC", "battery changed",
                                                          "displays changed", "display 1 off", "screen lock changed",
                                                          "lid closed"}))
        << "each change's events in the order of the changes";

    // Sets the three numbers of the sensor report directly, even though the lid is still closed.
    EXPECT_EQ(machine.control({"lid", "report", "1", "144", "1"}).code, 0);
    EXPECT_EQ(*machine.state().lidSensorReport(), Json::array({1, 144, 1}));
    EXPECT_EQ(machine.control({"grace", "none"}).code, 0);
    // Without a grace period there is no key bag at all, so the accessor returns a null pointer.
    EXPECT_EQ(machine.state().keyBag(), nullptr);
    EXPECT_EQ(machine.control({"display", "detach", "9"}).code, 1);
    EXPECT_EQ(machine.control({"thermal", "warm"}).code, 2);
}

TEST(Control, SleepAndWake)
{
    TempMachine machine;
    EXPECT_EQ(machine.control({"sleep"}).code, 0);
    EXPECT_TRUE(machine.state().sleepState().asleep);
    EXPECT_EQ(machine.control({"wake"}).code, 0);
    EXPECT_FALSE(machine.state().sleepState().asleep);
    ASSERT_TRUE(machine.state().sleepState().lastWake);

    // With sleep disabled the command must report the refusal by its exit code and leave the
    // machine awake.
    machine.control({"set", "/rootDomain/SleepDisabled", "true"});
    auto refused = machine.control({"sleep"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(machine.state().sleepState().asleep);
}

TEST(Control, AddsAndReleasesAssertions)
{
    TempMachine machine;
    auto added = machine.control({"assertion", "add", std::to_string(::getpid()), "PreventUserIdleSystemSleep",
                                  "Export", "--on-behalf", "77", "--resource", "audio-out", "--since-unknown"});
    ASSERT_EQ(added.code, 0) << added.out;
    const Json assertion = Assertions::byProcess(machine.state())[std::to_string(::getpid())][0];
    EXPECT_EQ(assertion["AssertName"], "Export");
    EXPECT_EQ(assertion["AssertionOnBehalfOfPID"], 77);
    EXPECT_FALSE(assertion.contains("AssertStartWhen"));
    // The output of add is the id and a newline, and the last character is cut off to get the bare
    // id.
    EXPECT_EQ(machine.control({"assertion", "release", added.out.substr(0, added.out.size() - 1)}).code, 0);
    EXPECT_EQ(Assertions::byProcess(machine.state()), Json::object());
    // An id that nobody holds gives 1, while an unknown option gives 2.
    EXPECT_EQ(machine.control({"assertion", "release", "999"}).code, 1);
    EXPECT_EQ(machine.control({"assertion", "add", "1", "T", "n", "--bogus", "x"}).code, 2);
}

} // namespace
} // namespace quorvello
