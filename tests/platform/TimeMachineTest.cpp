/*
 * Checks pausing and resuming automatic backups against an emulated machine and a temporary home.
 * Pausing leaves a marker file as its record, and resuming goes by that record, so the tests look
 * at three things: the returned value, the marker and the machine's own preference. Knobs on the
 * machine make single commands fail or refuse, both to provoke errors and to prove that a command
 * was not run.
 */
#include "platform/TimeMachine.h"

#include "platform/Setup.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>


namespace quorvello {
namespace {

using testing::TempHome;
using testing::TempMachine;

// A machine with automatic backups on, whose installed rule lets this user switch them with tmutil.
class TimeMachineTest : public ::testing::Test {
protected:
    TimeMachineTest() { machine.installRule(Setup::sudoersText(Setup::ruleUser())); }

    // ASSERT_EQ leaves only this helper when it fails, and needs it to return void; the calling
    // test runs on.
    void control(const std::vector<std::string>& args) const { ASSERT_EQ(machine.control(args).code, 0); }
    void autoBackup(bool on) const
    {
        control({"set", "/preferences/com.apple.TimeMachine/AutoBackup", on ? "true" : "false"});
    }
    // Reads the machine's state directly, so it still tells the truth while `defaults` is set to
    // fail. A missing preference counts as off.
    bool autoBackup() const
    {
        const MachineState state = machine.state();
        const Json* value = state.preference("com.apple.TimeMachine", "AutoBackup");
        return value && *value == true;
    }

    TempMachine machine;
    TempHome home;
};

TEST_F(TimeMachineTest, APauseIsRecordedBeforeBackupsGoOffAndResumingPutsThemBack)
{
    EXPECT_TRUE(TimeMachine::autoBackupOn());
    EXPECT_TRUE(TimeMachine::pause());
    EXPECT_TRUE(TimeMachine::paused());
    EXPECT_FALSE(autoBackup());
    EXPECT_FALSE(TimeMachine::autoBackupOn());

    // Paused already: tmutil is not run again.
    control({"knob", "tmutil.disable", "fail"});
    EXPECT_TRUE(TimeMachine::pause());

    EXPECT_TRUE(TimeMachine::resume());
    EXPECT_TRUE(autoBackup());
    EXPECT_FALSE(TimeMachine::paused());
    EXPECT_TRUE(TimeMachine::resume()) << "nothing left to undo";
}

TEST_F(TimeMachineTest, ARecordIsKeptOnlyWhileBackupsAreOffBecauseOfIt)
{
    // `before` runs ahead of the pause and `meanwhile` between pause and resume. `paused` and
    // `resumed` are the expected return values, the last two fields what is left after resuming.
    struct Case {
        const char* name;
        std::function<void()> before;
        bool paused;
        std::function<void()> meanwhile;
        bool resumed;
        bool recordLeft;
        bool backupsOn;
    };
    // Where tmutil.enable is set to fail and resuming still returns true, the command was not
    // needed and not run.
    const Case cases[] = {
        {"already off: no record, nothing to resume", [&] { autoBackup(false); }, true,
         [&] { control({"knob", "tmutil.enable", "fail"}); }, true, false, false},
        {"disable refused: the record goes again", [&] { control({"knob", "tmutil.disable", "refuse"}); }, false,
         [] {}, true, false, true},
        {"switched on meanwhile: only the record goes",
         [] {}, true,
         [&] {
             autoBackup(true);
             control({"knob", "tmutil.enable", "fail"});
         },
         true, false, true},
        {"enable refused: the record stays for a later try", [] {}, true,
         [&] { control({"knob", "tmutil.enable", "refuse"}); }, false, true, false},
        {"defaults cannot tell: backups count as off", [&] { control({"knob", "defaults.read", "fail"}); }, true,
         [] {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        EXPECT_EQ(TimeMachine::pause(), c.paused);
        c.meanwhile();
        EXPECT_EQ(TimeMachine::resume(), c.resumed);
        EXPECT_EQ(TimeMachine::paused(), c.recordLeft);
        EXPECT_EQ(autoBackup(), c.backupsOn);

        // The cases share one machine. The refused enable, for one, leaves a marker and backups
        // off, and the next case would start out paused.
        StateFiles::remove(TimeMachine::marker());
        for (const char* knob : {"tmutil.disable", "tmutil.enable", "defaults.read"})
            control({"knob", knob, "clear"});
        autoBackup(true);
    }
}

TEST_F(TimeMachineTest, APauseThatCannotBeRecordedChangesNothing)
{
    // With no place for the record, nothing could tell a later resume to switch backups on again,
    // so they have to stay on.
    TempHome::blockStateFolder();
    EXPECT_FALSE(TimeMachine::pause());
    EXPECT_TRUE(autoBackup());
}

} // namespace
} // namespace quorvello
