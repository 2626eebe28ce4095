/*
 * Runs the recovery that puts back what the app changed on the computer, against a temporary
 * machine whose commands can be made to fail. The tests leave a change together with its record, a
 * marker file or the journal, then call Watchdog::run and check its answer, the machine and the
 * records that remain. A record goes once its change is undone or is no longer ours to undo; while
 * an undo fails, the record and the heartbeat stay for another run. An unforced run acts only when
 * the heartbeat does not count as alive, so the fixture starts with a stale one.
 */
#include "commands/WatchdogRun.h"

#include "agents/AutoApprove.h"
#include "agents/CodexConfig.h"
#include "host/SystemLog.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Heartbeat.h"
#include "platform/Journal.h"
#include "platform/PowerModeRestore.h"
#include "platform/Procs.h"
#include "platform/SleepSwitch.h"
#include "platform/TimeMachine.h"
#include "platform/Watchdog.h"
#include "support/ChildProcess.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::readText;
using testing::TempHome;
using testing::TempMachine;
using testing::writeText;

// A temporary machine whose rule lets this user run the power commands of the recovery, and a temporary state
// folder whose heartbeat is stale.
class WatchdogTest : public ::testing::Test {
protected:
    WatchdogTest() : log([this](std::string_view line) { logged.emplace_back(line); })
    {
        machine.allowPmset({"-a disablesleep 0", "-a disablesleep 1", "sleepnow", "-b powermode 0",
                            "-b powermode 1", "-b powermode 2", "-b lowpowermode 0", "-b lowpowermode 1"});
        // The heartbeat names this test's own process with its true start time, so a running
        // process alone does not make the app count as alive.
        writeText(Heartbeat::file(), "1600000000 " + std::to_string(::getpid()) + " "
                                         + std::to_string(Procs::startTime(::getpid()).value()));
        // Has to follow the write, which sets the file's time to the present.
        fs::last_write_time(Heartbeat::file(), fs::file_time_type::clock::now() - 1h);
    }

    // A failed ASSERT leaves only this function, not the test that called it; the test is marked
    // as failed but runs on.
    void control(const std::vector<std::string>& args) const { ASSERT_EQ(machine.control(args).code, 0); }
    void holdingSleep() const
    {
        control({"set", "/rootDomain/SleepDisabled", "true"});
        StateFiles::touch(SleepSwitch::holdMarker());
    }
    // The battery lists the key "powermode" with this value.
    void batteryPowerMode(int value) const
    {
        // The result is not checked, unlike in control(): when a test sets the mode a second time,
        // this key is already gone.
        machine.control({"unset", "/powerSettings/battery/lowpowermode"});
        control({"set", "/powerSettings/battery/powermode", std::to_string(value)});
    }
    int batteryPowerMode() const
    {
        const MachineState state = machine.state();
        const Json* battery = state.powerSettings(PowerSource::battery);
        return battery ? battery->value("powermode", -1) : -1;
    }
    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
    static bool exists(const fs::path& file) { return fs::exists(file); }

    TempMachine machine;
    TempHome home;
    // Declared before the sink that appends to it, so that it exists when the sink is installed
    // and is destroyed after it.
    std::vector<std::string> logged;
    SystemLog::ScopedSink log;
};

TEST_F(WatchdogTest, WhileTheAppIsAliveOnlyAForcedRunChangesAnything)
{
    holdingSleep();
    // Replaces the stale heartbeat with a fresh one. The unforced run comes first, because the
    // forced one takes away the very state that it must leave alone.
    Heartbeat::Beater().beat();
    EXPECT_EQ(Watchdog::run(false), "alive");
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(exists(SleepSwitch::holdMarker()));

    EXPECT_EQ(Watchdog::run(true), "restored");
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(exists(Heartbeat::file())) << "the app beats: its heartbeat stays";
}

TEST_F(WatchdogTest, EverythingRecordedIsPutBack)
{
    ChildProcess paused;
    // Recorded before the child is stopped, with its real start time and path, so that the entry
    // describes the process that is to be resumed.
    ASSERT_TRUE(Journal::save({{paused.pid(), Procs::startTime(paused.pid()).value(),
                                Procs::path(paused.pid()).value(), true}}));
    paused.stop();
    holdingSleep();
    // The lid closes while sleep is switched off, so the recovery must not only put the switch
    // back but also leave the machine asleep. With the lid open it stays awake, as a later test
    // checks.
    control({"lid", "close"});
    batteryPowerMode(1);
    // The marker holds the setting to go back to: mode 1 is in force, and 0 is expected
    // afterwards.
    writeText(PowerModeRestore::marker(), "powermode 0");

    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_TRUE(paused.resumes());
    EXPECT_EQ(batteryPowerMode(), 0);
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(machine.state().sleepState().asleep) << "the lid is closed";
    for (const char* name : {"touched.json", "resume-pids", "hold", "powermode-restore", "alive"})
        EXPECT_FALSE(exists(StateFiles::file(name))) << name;
    EXPECT_TRUE(Watchdog::systemChanges().empty());
    EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
}

TEST_F(WatchdogTest, WhatCannotBeUndoneStaysForTheNextRun)
{
    // The function leave makes a change and sees to it that undoing it fails; record is the file
    // that must outlast the run.
    struct Case {
        const char* name;
        std::function<void()> leave;
        fs::path record;
    };
    const Case cases[] = {
        {"sleep switch", [&] { holdingSleep(); control({"knob", "pmset.disablesleep", "fail"}); },
         SleepSwitch::holdMarker()},
        {"power mode",
         [&] {
             // The mode has to be 1 here: with 0 the change would count as undone by the person,
             // and the record would go without any command being run.
             batteryPowerMode(1);
             writeText(PowerModeRestore::marker(), "powermode 2");
             control({"knob", "pmset.powermode", "fail"});
         },
         PowerModeRestore::marker()},
        {"damaged journal", [] { writeText(StateFiles::file("touched.json"), "[{"); },
         StateFiles::file("touched.json")},
        {"switched-off screen",
         [&] {
             writeText(DisplayPower::marker(), "1");
             control({"knob", "display.configure", "fail"});
         },
         DisplayPower::marker()},
        {"dimmed screen",
         [&] {
             writeText(Brightness::marker(), "0.75");
             control({"knob", "brightness.set", "fail"});
         },
         Brightness::marker()},
        {"paused backups",
         [&] {
             StateFiles::touch(TimeMachine::marker());
             control({"set", "/preferences/com.apple.TimeMachine/AutoBackup", "false"});
             control({"knob", "tmutil.enable", "refuse"});
         },
         TimeMachine::marker()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        EXPECT_EQ(Watchdog::run(false), "partly restored");
        EXPECT_TRUE(exists(c.record));
        EXPECT_TRUE(exists(Heartbeat::file())) << "kept, so that the script runs the recovery again";
        EXPECT_FALSE(Watchdog::systemChanges().empty());
        // Removes what the case left behind and clears the knobs, whichever of them it set, so
        // that one case's failure does not carry over into the next.
        StateFiles::remove(c.record);
        for (const char* knob : {"pmset.disablesleep", "pmset.powermode", "display.configure", "brightness.set",
                                 "tmutil.enable"})
            control({"knob", knob, "clear"});
    }
    EXPECT_EQ(Watchdog::run(false), "restored");
}

TEST_F(WatchdogTest, AFailedSleepSwitchIsRetriedByTheNextRun)
{
    holdingSleep();
    control({"knob", "sudo", "refuse"});
    EXPECT_EQ(Watchdog::run(false), "partly restored");
    EXPECT_TRUE(sleepDisabled());
    // An assertion that ends the test, since the next line reads the first element.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("Quorvello: pmset -a disablesleep 0 failed (1): ")) << logged[0];

    control({"knob", "sudo", "clear"});
    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
    EXPECT_FALSE(machine.state().sleepState().asleep) << "the lid is open";
}

TEST_F(WatchdogTest, AnApproveEverythingThatCannotBePutBackIsRetriedByTheNextRun)
{
    // Without the variable the Codex settings are looked for in the temporary home, under the
    // ~/.codex path that the message below names.
    testing::ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    AutoApprove::turnOn(AutoApprove::Ends::manual);
    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_TRUE(AutoApprove::isOn()) << "on until the person turns it off";
    AutoApprove::turnOff();

    AutoApprove::turnOn(AutoApprove::Ends::work);
    // An empty directory in the file's place cannot be read as settings, which makes putting them
    // back fail until it is removed.
    fs::remove(AutoApprove::codexURL());
    fs::create_directory(AutoApprove::codexURL());
    // The first, complete run took the heartbeat away, so one is written again to show that a
    // partial run keeps it. Its file time is fresh, yet its text keeps it from counting as alive.
    writeText(Heartbeat::file(), "1600000000 4711 1");
    EXPECT_EQ(Watchdog::run(false), "partly restored");
    EXPECT_TRUE(exists(Heartbeat::file()));
    EXPECT_EQ(AutoApprove::readJournal()->problem, "Couldn't read ~/.codex/config.toml to put it back.");

    fs::remove(AutoApprove::codexURL());
    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_FALSE(AutoApprove::isOn());
    EXPECT_FALSE(exists(Heartbeat::file()));
}

TEST_F(WatchdogTest, ChangesThatAreNotOursToUndoOnlyLoseTheirRecord)
{
    // Any power command run now would fail and be logged.
    control({"knob", "pmset.disablesleep", "fail"});
    control({"knob", "pmset.powermode", "fail"});

    // Sleep already back on.
    StateFiles::touch(SleepSwitch::holdMarker());
    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_FALSE(exists(SleepSwitch::holdMarker()));

    // Sleep was switched off by someone else first.
    holdingSleep();
    StateFiles::touch(SleepSwitch::offBeforeMarker());
    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_FALSE(exists(SleepSwitch::holdMarker()));
    EXPECT_TRUE(exists(SleepSwitch::offBeforeMarker()));
    EXPECT_TRUE(sleepDisabled());

    // Low Power Mode switched off by the person since.
    batteryPowerMode(0);
    // The record asks for mode 2, but the mode is already 0, so the run must not switch it on
    // again.
    writeText(PowerModeRestore::marker(), "powermode 2");
    EXPECT_EQ(Watchdog::run(false), "restored");
    EXPECT_FALSE(exists(PowerModeRestore::marker()));

    // A record that pmset's rule would not take goes into no command.
    batteryPowerMode(1);
    // A valid record is exactly one key and one value that the rule lists: 7 is out of range, "-a"
    // is a word too many, and "00" differs as text though not as a number. Mode 1 is in force, so
    // a restore would be due; the unchanged mode and the empty log show that none was tried.
    for (const char* record : {"powermode 7", "lowpowermode 2", "powermode 0 -a", "sleepnow", "", "powermode 00"}) {
        writeText(PowerModeRestore::marker(), record);
        EXPECT_EQ(Watchdog::run(false), "restored") << record;
        EXPECT_FALSE(exists(PowerModeRestore::marker())) << record;
    }
    EXPECT_EQ(batteryPowerMode(), 1);
    EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
}

TEST_F(WatchdogTest, SystemChangesListWhatIsStillInForce)
{
    EXPECT_TRUE(Watchdog::systemChanges().empty());

    ASSERT_TRUE(Journal::save({{812, 1, "/Applications/Mail.app/Contents/MacOS/Mail", true},
                               {901, 2, "/usr/bin/clang", false}}));
    holdingSleep();
    // Empty files are enough: the list goes by a marker's presence, not by its content.
    for (const fs::path& marker : {PowerModeRestore::marker(), TimeMachine::marker(), Brightness::marker(),
                                   DisplayPower::marker()})
        StateFiles::touch(marker);
    EXPECT_EQ(Watchdog::systemChanges(),
              (std::vector<std::string>{"paused Mail (pid 812)", "slowed clang (pid 901)",
                                        "sleep is switched off (pmset disablesleep 1)", "Low Power Mode changed",
                                        "Time Machine automatic backups paused", "screen dimmed to zero",
                                        "built-in screen switched off"}));

    // A damaged journal still shows the paused processes the script's list names.
    writeText(StateFiles::file("touched.json"), "{");
    // The slowed clang is no longer listed, because that list holds only paused processes; the
    // sleep line therefore moves up to second place.
    EXPECT_EQ(Watchdog::systemChanges().front(), "paused Mail (pid 812)");
    EXPECT_EQ(Watchdog::systemChanges()[1], "sleep is switched off (pmset disablesleep 1)");
}

TEST_F(WatchdogTest, TheSleepLineNamesOnlyASwitchThatIsOurs)
{
    control({"set", "/rootDomain/SleepDisabled", "true"});
    StateFiles::touch(SleepSwitch::offBeforeMarker());
    EXPECT_TRUE(Watchdog::systemChanges().empty()) << "someone else's";

    StateFiles::remove(SleepSwitch::offBeforeMarker());
    // Switched-off sleep counts as ours even without a hold marker, as long as no marker says that
    // it was off before. The reverse, a hold marker with sleep back on, gets a line of its own
    // below.
    EXPECT_EQ(Watchdog::systemChanges(), std::vector<std::string>{"sleep is switched off (pmset disablesleep 1)"});

    control({"set", "/rootDomain/SleepDisabled", "false"});
    StateFiles::touch(SleepSwitch::holdMarker());
    EXPECT_EQ(Watchdog::systemChanges(), std::vector<std::string>{"hold marker present"});
}

} // namespace
} // namespace quorvello
