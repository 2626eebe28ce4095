/*
 * Runs the generated watchdog shell script for real and checks what it undoes after the app has
 * quit, hung or been deleted. Each test lays out files in the state folder and settings on an
 * emulated machine, runs the script once or more, then looks at the files, the machine and any
 * child processes. The heartbeat file's age and the time noted in `gone` drive the script's
 * choices, so both are set relative to one fixed time. Two tests look at the script's text
 * instead.
 */
#include "platform/Setup.h"

#include "core/Sha256.h"
#include "machine/LaunchJobs.h"
#include "platform/Journal.h"
#include "platform/PowerModeRestore.h"
#include "platform/Procs.h"
#include "platform/SleepSwitch.h"
#include "platform/TimeMachine.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::readText;
using testing::runProgram;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempMachine;
using testing::writeText;

// The time the script reads from `date` in these tests.
constexpr long long now = 1700000000;

// The watchdog script run by dash as launchd runs it, against an emulated machine whose rule is installed, in a
// home folder with a blank in its path. `date` gives `now`, so the script's ages are exact.
class WatchdogScript : public ::testing::Test {
protected:
    // The members are complete by now, so HOME already points to the temporary home and the script
    // is written where the app would keep it.
    WatchdogScript()
    {
        machine.installRule(Setup::sudoersText(Setup::ruleUser()));
        // Ignores its arguments, so whatever format the script asks for, it gets the fixed
        // seconds.
        writeText(tools / "date", "#!/bin/sh\necho " + std::to_string(now) + "\n", fs::perms(0755));
        writeText(script, Setup::watchdogScript(exe), fs::perms(0755));
    }

    // The app's executable, which records how it was started.
    void installApp() const { writeText(exe, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/ran\"\n", fs::perms(0755)); }
    // The tools folder comes first in PATH, ahead of /usr/bin, so the script finds the fixed
    // `date` before the system's.
    testing::ProgramResult run() const
    {
        const std::vector<std::string> environment{"HOME=" + home.path().string(),
                                                   "PATH=" + tools.path().string() + ":/usr/bin:/bin"};
        return runProgram({"/usr/bin/dash", script.string()}, "", environment);
    }
    void control(const std::vector<std::string>& args) const { ASSERT_EQ(machine.control(args).code, 0); }
    // A negative age puts the file's time ahead of the clock: -6 gives now + 6.
    void setAge(const fs::path& file, long long seconds) const
    {
        const timespec times[2] = {{now - seconds, 0}, {now - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    // Leaves things as they are while the app keeps the machine awake: sleep is off, and the
    // marker says that the app did it.
    void holdingSleep() const
    {
        control({"set", "/rootDomain/SleepDisabled", "true"});
        StateFiles::touch(SleepSwitch::holdMarker());
    }
    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
    // Gives -1 where there are no battery settings or no powermode among them, which matches none
    // of the expected modes.
    int batteryPowerMode() const
    {
        const MachineState state = machine.state();
        const Json* battery = state.powerSettings(PowerSource::battery);
        return battery ? battery->value("powermode", -1) : -1;
    }
    // Looks at a link itself and does not follow it, so a link whose target is gone still counts
    // as existing. The test that removes the helper depends on this.
    static bool exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }
    static fs::path file(const char* name) { return StateFiles::file(name); }

    TempMachine machine;
    TempDir home{"quorvello home"};
    // Must stay below `home`, whose path it takes, and above `script`, whose path is worked out
    // from HOME when the member is built.
    ScopedEnv homeVariable{"HOME", home.path().string()};
    TempDir tools;
    const std::string exe = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
    const fs::path script = StateFiles::file("watchdog.sh");
};

TEST_F(WatchdogScript, PassesShellcheck)
{
    // Without this variable the script names the system's own paths. The third text was written by
    // the fixture before this line, so the form with the emulated machine's paths is checked as
    // well.
    ScopedEnv root("QUORVELLO_ROOT", std::nullopt);
    // The apostrophe in the second path would end a single-quoted shell string early if it were
    // not escaped.
    const std::string texts[] = {
        Setup::watchdogScript("/Applications/Quorvello.app/Contents/MacOS/Quorvello"),
        Setup::watchdogScript("/Users/ann/Apps/It's Quorvello.app/Contents/MacOS/Quorvello"),
        readText(script),
    };
    for (const std::string& text : texts) {
        TempDir dir;
        writeText(dir / "watchdog.sh", text);
        const auto checked = runProgram({"/usr/bin/shellcheck", "-s", "sh", (dir / "watchdog.sh").string()});
        EXPECT_EQ(checked.status, 0) << checked.out;
    }
}

TEST(WatchdogScriptText, NamesTheSystemsOwnPaths)
{
    ScopedEnv root("QUORVELLO_ROOT", std::nullopt);
    const std::string text = Setup::watchdogScript("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
    // The head has to match to the letter, while the commands below are only searched for, so the
    // lines around them may change.
    EXPECT_TRUE(text.starts_with("#!/bin/sh\n"
                                 "# Quorvello watchdog (written by Quorvello; refreshed each launch).\n"
                                 "D=\"$HOME/Library/Application Support/Quorvello\"\n"
                                 "EXE='/Applications/Quorvello.app/Contents/MacOS/Quorvello'\n"
                                 "LABEL=com.zelmorand.quorvello.watchdog\n"
                                 "S=/usr/bin/sudo\n"
                                 "TAB=$(printf '\\t')\n"))
        << text;
    const char* const lines[] = {
        "\"$S\" -n /usr/bin/pmset -a disablesleep 0 ",
        "\"$S\" -n /usr/bin/pmset -b \"$key\" \"$value\" ",
        "\"$S\" -n /usr/bin/tmutil enable ",
        "\"$S\" -n /bin/rm -f /private/etc/sudoers.d/quorvello ",
        "\"$S\" -n /bin/rm -f /usr/local/bin/quorvello ",
        "/bin/launchctl bootout \"gui/$(id -u)/$LABEL\"",
        "/usr/bin/shasum -a 256 < \"$t\"",
        "/bin/mv -f \"$t.quorvello-tmp\" \"$t\"",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A heartbeat 40 s old is stale, and so is one more than 5 s ahead of the clock, which was set back since.
TEST_F(WatchdogScript, AStaleHeartbeatHandsOverToTheApp)
{
    installApp();
    // At 39 s the heartbeat still counts as fresh, at 40 s it is stale. Ahead of the clock, 5 s is
    // tolerated and 6 s is not.
    for (const auto& [age, handsOver] :
         {std::pair{39, false}, std::pair{40, true}, std::pair{-5, false}, std::pair{-6, true}, std::pair{-3600, true}}) {
        // The fake app writes this file when it is started. Left over from the round before, it
        // would look like a new start.
        fs::remove(home / "ran");
        writeText(file("alive"), "1 2 3");
        setAge(file("alive"), age);
        // A note from an earlier absence. With the app's executable in place it has to go, whether
        // or not the heartbeat is stale.
        writeText(file("gone"), "1600000000\n");
        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(readText(home / "ran"), handsOver ? "cli\nwatchdog\n" : "") << age;
        EXPECT_FALSE(exists(file("gone")));
    }
}

TEST_F(WatchdogScript, AfterACleanQuitOnlyALeftoverHoldIsGivenBack)
{
    installApp();
    ChildProcess paused;
    // The journal still lists a stopped process. After a clean quit the script must leave it
    // alone, which the state "T" (stopped) shows at the end.
    ASSERT_TRUE(Journal::save({{paused.pid(), *Procs::startTime(paused.pid()), *Procs::path(paused.pid()), true}}));
    paused.stop();
    for (const bool offBefore : {false, true}) {
        holdingSleep();
        // With this marker sleep was off before the app's hold, so giving the hold back means
        // leaving sleep off. Without it sleep is allowed again.
        if (offBefore)
            StateFiles::touch(SleepSwitch::offBeforeMarker());
        EXPECT_EQ(run().status, 0);
        EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
        EXPECT_EQ(sleepDisabled(), offBefore);
    }
    EXPECT_EQ(paused.state(), "T");
    // There is no heartbeat file in this test, so nothing calls for starting the app.
    EXPECT_FALSE(exists(home / "ran"));
}

TEST_F(WatchdogScript, WithTheAppGoneItUndoesWhatAShellCan)
{
    // The app is not installed in this test, so the script has nobody to hand over to and does the
    // work itself.
    ChildProcess paused, other;
    paused.stop();
    other.stop();
    // Each line is a pid, a tab and the program expected under it. The first fits the running
    // process, the second names another program, the third has a pid that is no number. Only the
    // first may be continued, because a pid can be reused by a different program.
    writeText(file("resume-pids"), std::to_string(paused.pid()) + "\t/bin/sleep\n" + std::to_string(other.pid())
                                       + "\t/usr/bin/other\n1x\t/bin/sleep\n");
    writeText(file("touched.json"), "[]");
    writeText(TimeMachine::marker(), "");
    control({"set", "/preferences/com.apple.TimeMachine/AutoBackup", "false"});
    holdingSleep();

    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(paused.resumes());
    EXPECT_EQ(other.state(), "T") << "another program under that pid";
    for (const char* name : {"resume-pids", "touched.json", "timemachine-restore", "hold"})
        EXPECT_FALSE(exists(file(name))) << name;
    const MachineState state = machine.state();
    const Json* autoBackup = state.preference("com.apple.TimeMachine", "AutoBackup");
    EXPECT_TRUE(autoBackup && *autoBackup == true);
    EXPECT_FALSE(sleepDisabled());
    // The first run without the app notes the time; the wait before the helper is removed counts
    // from here.
    EXPECT_EQ(readText(file("gone")), std::to_string(now) + "\n");
    EXPECT_TRUE(exists(script));
}

TEST_F(WatchdogScript, PowerModeIsPutBackOnlyFromAWellFormedRecord)
{
    control({"unset", "/powerSettings/battery/lowpowermode"});
    // The battery mode starts at 1 in each round, so 1 afterwards means untouched. Only "powermode
    // 0" is applied: 7 is no accepted value, the third record has a word too many and the fourth
    // names another setting. The record goes in each case, so a bad one is not read again.
    for (const auto& [record, mode] : {std::pair{"powermode 0", 0}, std::pair{"powermode 7", 1},
                                       std::pair{"powermode 0 0", 1}, std::pair{"sleep 0", 1}}) {
        control({"set", "/powerSettings/battery/powermode", "1"});
        writeText(PowerModeRestore::marker(), record);
        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(batteryPowerMode(), mode) << record;
        EXPECT_FALSE(exists(PowerModeRestore::marker())) << record;
    }
}

TEST_F(WatchdogScript, WhatFailedIsTriedAgainOnTheNextRun)
{
    holdingSleep();
    // The command fails, so the marker has to stay: it is the only sign for the next run that
    // sleep must be given back.
    control({"knob", "pmset.disablesleep", "fail"});
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(exists(SleepSwitch::holdMarker()));
    EXPECT_TRUE(sleepDisabled());

    control({"knob", "pmset.disablesleep", "clear"});
    // 300 s is short of the ten minutes, so this run tries the undoing again but does not remove
    // the helper. The noted time must not be renewed, or the ten minutes would start over with
    // each run.
    writeText(file("gone"), std::to_string(now - 300) + "\n");
    EXPECT_EQ(run().status, 0);
    EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(readText(file("gone")), std::to_string(now - 300) + "\n") << "the count goes on";
}

TEST_F(WatchdogScript, TenMinutesAfterTheAppWentItRemovesTheHelper)
{
    // `gone` is how many seconds ago the app was noted missing. `removed` covers the rule, the
    // launch job and the files, `linkRemoved` the command-line link, which has a condition of its
    // own.
    struct Case {
        int gone;
        bool linkTargetExists;
        bool removed;
        bool linkRemoved;
    };
    const fs::path plist = home / "Library/LaunchAgents/com.zelmorand.quorvello.watchdog.plist";
    const std::string rule = machine.path("/private/etc/sudoers.d/quorvello");
    const std::string link = machine.path("/usr/local/bin/quorvello");
    // 599 s is one short and changes nothing; 600 s removes the helper. A link that leads to an
    // existing program stays even then, since it is still of use.
    for (const auto& c : {Case{599, false, false, false}, Case{600, false, true, true}, Case{600, true, true, false}}) {
        machine.installRule(Setup::sudoersText(Setup::ruleUser()));
        // A round that keeps the link would make create_symlink fail in the next one.
        fs::remove(link);
        fs::create_symlink(c.linkTargetExists ? machine.path("/bin/sh") : exe, link);
        // The script deletes itself when it removes the helper, so it has to be written anew for
        // each round.
        writeText(script, Setup::watchdogScript(exe), fs::perms(0755));
        writeText(plist, Setup::watchdogPropertyList());
        machine.run("/bin/launchctl", {"bootstrap", "gui/" + std::to_string(::getuid()), plist.string()});
        writeText(file("alive"), "1 2 3");
        writeText(file("gone"), std::to_string(now - c.gone) + "\n");

        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(exists(rule), !c.removed) << c.gone;
        EXPECT_EQ(exists(link), !c.linkRemoved) << c.gone;
        for (const fs::path& path : {plist, file("gone"), file("alive"), script})
            EXPECT_EQ(exists(path), !c.removed) << path;
        EXPECT_EQ(LaunchJobs::find(machine.state(), Setup::watchdogService()).has_value(), !c.removed);
    }
}

TEST_F(WatchdogScript, ApproveEverythingIsPutBackOnlyWhereNothingChangedSince)
{
    const fs::path settings = home / ".claude/settings.json";
    const fs::path restore = file("approve-restore");
    for (const bool changedSince : {false, true}) {
        writeText(settings, changedSince ? "{\"edited\": \"by hand\"}" : "{\"approve\": true}");
        writeText(file("auto-approve.json"), "{}");
        writeText(restore / "claude.target", settings.string());
        // The hash is that of the text the app left in the settings. It fits the file in the first
        // round; in the second the file holds a hand edit, so its hash differs and the original is
        // not put back over it.
        writeText(restore / "claude.sha", Sha256::hex("{\"approve\": true}") + "\n");
        writeText(restore / "claude.restored", "{\"original\": true}");

        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(readText(settings), changedSince ? "{\"edited\": \"by hand\"}" : "{\"original\": true}");
        // After a change by hand the saved original and the auto-approve file both stay, so
        // nothing is thrown away that was not put back.
        EXPECT_EQ(exists(restore), changedSince);
        EXPECT_EQ(exists(file("auto-approve.json")), changedSince);
        EXPECT_FALSE(exists(settings.string() + ".quorvello-tmp"));
    }
}

} // namespace
} // namespace quorvello
