/*
 * Checks who may switch system sleep back on. Two notes decide it: the "hold" marker says the
 * switch was taken here, and notOurs says sleep was already off when noteOwner looked and found no
 * hold. release switches sleep on unless it is not ours, and drops the hold only if that worked;
 * forceOn switches it on whoever owns it. Each test reads the result from the temporary machine,
 * where pmset and sudo can be made to fail.
 */
#include "platform/SleepSwitch.h"

#include "host/SystemLog.h"
#include "platform/Shell.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace quorvello {
namespace {

using testing::TempHome;
using testing::TempMachine;

// A temporary machine whose sudo rule lets this user switch sleep off and on, and a temporary state folder.
class SleepSwitchTest : public ::testing::Test {
protected:
    SleepSwitchTest() : log([this](std::string_view line) { logged.emplace_back(line); })
    {
        const std::string pmset = machine.path("/usr/bin/pmset");
        // A sudoers entry that lists arguments matches only those arguments, so the rule covers
        // exactly the two forms used to switch sleep off and on.
        machine.installRule("Cmnd_Alias QUORVELLO_PMSET = " + pmset + " -a disablesleep 1, " + pmset +
                            " -a disablesleep 0\n" + ::getpwuid(::getuid())->pw_name +
                            " ALL=(root) NOPASSWD: QUORVELLO_PMSET\n");
    }

    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
    static bool exists(const StateFiles::Path& marker) { return std::filesystem::exists(marker); }
    void knob(const std::string& name, const std::string& setting) const
    {
        ASSERT_EQ(machine.control({"knob", name, setting}).code, 0);
    }
    void switchedOffElsewhere() const
    {
        // Sets the machine's state directly, without pmset or a hold marker, as another program's
        // change would look.
        ASSERT_EQ(machine.control({"set", "/rootDomain/SleepDisabled", "true"}).code, 0);
    }

    TempMachine machine;
    TempHome home;
    std::vector<std::string> logged;
    // The sink appends to the list above, so it is declared after it and destroyed first.
    SystemLog::ScopedSink log;
};

TEST_F(SleepSwitchTest, TakingAndGivingBackTheSwitch)
{
    // The engine's order: note the owner, touch "hold", then switch sleep off.
    SleepSwitch::noteOwner();
    EXPECT_FALSE(SleepSwitch::notOurs()) << "sleep was on";
    StateFiles::touch(SleepSwitch::holdMarker());
    ASSERT_TRUE(Shell::pmsetRoot({"-a", "disablesleep", "1"}));
    EXPECT_TRUE(sleepDisabled());

    // Sleep is off now, but "hold" says it is ours.
    SleepSwitch::noteOwner();
    EXPECT_FALSE(SleepSwitch::notOurs());

    EXPECT_TRUE(SleepSwitch::release());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
    EXPECT_TRUE(logged.empty());
}

TEST_F(SleepSwitchTest, ASwitchThatWasOffBeforeIsNeverSwitchedOn)
{
    switchedOffElsewhere();
    SleepSwitch::noteOwner();
    EXPECT_TRUE(SleepSwitch::notOurs());
    StateFiles::touch(SleepSwitch::holdMarker());

    // pmset would fail now; giving back must not run it at all.
    knob("pmset.disablesleep", "fail");
    EXPECT_TRUE(SleepSwitch::release());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
    // Giving back does not change whose switch it is, so the note outlives the release.
    EXPECT_TRUE(SleepSwitch::notOurs());
    EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
}

TEST_F(SleepSwitchTest, AFailedGiveBackKeepsTheHold)
{
    struct Failure {
        const char* knob;
        const char* setting;
    };
    // One case fails in pmset itself, the other in sudo before pmset is reached; release must
    // treat both alike.
    for (const auto& failure : {Failure{"pmset.disablesleep", "fail"}, Failure{"sudo", "refuse"}}) {
        SCOPED_TRACE(failure.knob);
        logged.clear();
        StateFiles::touch(SleepSwitch::holdMarker());
        ASSERT_TRUE(Shell::pmsetRoot({"-a", "disablesleep", "1"}));
        // Set only now, because switching sleep off above goes through the same sudo and pmset.
        knob(failure.knob, failure.setting);

        EXPECT_FALSE(SleepSwitch::release());
        // If the marker went while sleep is still off, a later noteOwner would take the switch for
        // someone else's, and release would then leave sleep off.
        EXPECT_TRUE(exists(SleepSwitch::holdMarker()));
        EXPECT_TRUE(sleepDisabled());
        // Stops the test before logged[0] is read from an empty list.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(logged[0].starts_with("Quorvello: pmset -a disablesleep 0 failed (1): ")) << logged[0];

        knob(failure.knob, "clear");
        EXPECT_TRUE(SleepSwitch::release()) << "the next try";
        EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
        EXPECT_FALSE(sleepDisabled());
    }
}

TEST_F(SleepSwitchTest, ForcingSleepOnClearsTheOtherOwnersMarkerOnly)
{
    switchedOffElsewhere();
    SleepSwitch::noteOwner();
    StateFiles::touch(SleepSwitch::holdMarker());

    knob("pmset.disablesleep", "fail");
    EXPECT_FALSE(SleepSwitch::forceOn());
    // A failed attempt keeps the note, since sleep is still off and still the other owner's.
    EXPECT_TRUE(SleepSwitch::notOurs());
    EXPECT_TRUE(sleepDisabled());

    knob("pmset.disablesleep", "clear");
    EXPECT_TRUE(SleepSwitch::forceOn());
    EXPECT_FALSE(SleepSwitch::notOurs());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(exists(SleepSwitch::holdMarker())) << "forcing leaves \"hold\" alone";
}

} // namespace
} // namespace quorvello
