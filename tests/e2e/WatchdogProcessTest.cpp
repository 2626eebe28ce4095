/*
 * Runs the quorvello executable as a real process on an emulated machine and checks from outside
 * what its watchdog command does. The fixture's constructor lays down the leftovers, and the tests
 * run the command on them as they are or change one condition first: a failing switch, a bare
 * environment or a fresh heartbeat. The printed word is then compared with the effects on the
 * child process, the sleep switch and, in most tests, the state files.
 */
#include "commands/Wire.h"
#include "host/SystemPaths.h"
#include "platform/Heartbeat.h"
#include "platform/Journal.h"
#include "platform/Procs.h"
#include "platform/SleepSwitch.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::runProgram;
using testing::TempDir;
using testing::TempHome;
using testing::TempMachine;
using testing::writeText;

// The app left a paused process and sleep switched off behind, and its heartbeat has gone stale.
class WatchdogProcess : public ::testing::Test {
protected:
    WatchdogProcess()
    {
        machine.allowPmset({"-a disablesleep 0", "-a disablesleep 1", "sleepnow"});
        // A pid can be reused, so the entry also carries the start time and path of this very
        // child. value() throws if either can't be read.
        EXPECT_TRUE(Journal::save({{paused.pid(), Procs::startTime(paused.pid()).value(),
                                    Procs::path(paused.pid()).value(), true}}));
        paused.stop();
        EXPECT_EQ(machine.control({"set", "/rootDomain/SleepDisabled", "true"}).code, 0);
        StateFiles::touch(SleepSwitch::holdMarker());
        writeText(Heartbeat::file(), "1600000000 4711 1");
    }

    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
    static bool exists(const char* name) { return fs::exists(StateFiles::file(name)); }

    // Built in this order and destroyed in reverse, so the child goes while the home and the
    // machine still exist.
    TempMachine machine;
    TempHome home;
    ChildProcess paused;
};

TEST_F(WatchdogProcess, RestoresEverythingTheAppLeft)
{
    const auto result = runProgram({QUORVELLO_EXE, "cli", "watchdog"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "restored\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(paused.resumes());
    EXPECT_FALSE(sleepDisabled());
    for (const char* name : {"alive", "touched.json", "resume-pids", "hold"})
        EXPECT_FALSE(exists(name)) << name;
}

TEST_F(WatchdogProcess, KeepsWhatItCouldNotUndoThroughTheLink)
{
    TempDir dir;
    // Called through a link of this name, the program takes the command directly, without the word
    // cli.
    const fs::path link = dir / "quorvello";
    fs::create_symlink(QUORVELLO_EXE, link);
    ASSERT_EQ(machine.control({"knob", "pmset.disablesleep", "fail"}).code, 0);

    const auto result = runProgram({link.string(), "watchdog"});
    // A partial restore exits with 0 too; the output tells it from a full one. The failing switch
    // doesn't hold up the rest: the process is resumed and its record goes, while hold and
    // heartbeat stay.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "partly restored\n");
    EXPECT_TRUE(paused.resumes());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(exists("hold"));
    EXPECT_TRUE(exists("alive"));
    EXPECT_FALSE(exists("touched.json")) << "the process was resumed";
}

// Agents and launch agents may start the app's executable with few variables: without QUORVELLO_ROOT, an executable
// installed in a machine works on that machine.
TEST_F(WatchdogProcess, TheExecutableInstalledInAMachineWorksOnItWithoutARoot)
{
    ASSERT_EQ(machine.control({"app", QUORVELLO_EXE, std::string(Wire::bundleIdentifier), "Quorvello"}).code, 0);
    // HOME must still be the test's, as the app's state folder lies under it.
    const std::vector<std::string> environment = {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
    const auto result =
        runProgram({machine.path(SystemPaths::appExecutable.named()), "cli", "watchdog"}, "", environment);
    EXPECT_EQ(result.out, "restored\n");
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(paused.resumes());
}

TEST_F(WatchdogProcess, LeavesALiveAppAlone)
{
    // Replaces the stale heartbeat; the other leftovers stay, so the heartbeat alone decides here.
    Heartbeat::Beater().beat();
    const auto result = runProgram({QUORVELLO_EXE, "cli", "watchdog"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "alive\n");
    // T is the state of a process stopped by a signal.
    EXPECT_EQ(paused.state(), "T");
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(exists("touched.json"));
}

} // namespace
} // namespace quorvello
