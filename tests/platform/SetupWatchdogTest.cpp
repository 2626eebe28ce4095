/*
 * Checks that the installed agent is described, loaded, refreshed and run as intended, inside a
 * temporary machine and home folder. installWatchdog writes a property list and a shell script and
 * loads the agent; the tests then read both files back and look the job up in the machine's state.
 * Launch failures come from knobs set on that machine. The script is built from the executable
 * path in the fake bundle, so a test moves the app by changing that path between calls.
 */
#include "platform/Setup.h"

#include "host/Fakes.h"
#include "machine/LaunchJobs.h"
#include "platform/StateFiles.h"
#include "support/Prelude.h"
#include "support/PythonReaders.h"
#include "support/Failure.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvello {
namespace {

using namespace testing::prelude;

class WatchdogAgent : public ::testing::Test {
protected:
    WatchdogAgent() { bundle.executable = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello"); }

    bool loaded() const { return LaunchJobs::find(machine.state(), Setup::watchdogService()).has_value(); }
    void knob(const std::string& name, const std::string& setting) const
    {
        // ASSERT_EQ returns from this helper only, so a knob that can't be set marks the test as
        // failed but does not stop it.
        ASSERT_EQ(machine.control({"knob", name, setting}).code, 0);
    }
    static unsigned mode(const fs::path& file)
    {
        struct stat info{};
        // The mask 07777 keeps the set-id and sticky bits, so expecting 0700 rules those out too.
        // A file that can't be examined gives 0, which matches no expected mode.
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    TempMachine machine;
    TempHome home;
    FakeMainBundle bundle;
    // Holds a pointer to the bundle, so it is declared after it and destroyed before it.
    ScopedHost host{{.mainBundle = &bundle}};
};

TEST_F(WatchdogAgent, PropertyListHasExactlyItsFourKeys)
{
    Setup::installWatchdog();
    const auto parsed = runPython("import json, plistlib, sys\n"
                                  "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb')), sort_keys=True))",
                                  {Setup::watchdogPlist().string()});
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    const Json expected = {
        {"Label", "com.zelmorand.quorvello.watchdog"},
        {"ProgramArguments",
         {machine.path("/bin/sh"), (home.path() / "Library/Application Support/Quorvello/watchdog.sh").string()}},
        {"RunAtLoad", true},
        {"StartInterval", 60},
    };
    // Compares the whole dictionary, so an extra key fails just as a missing one does.
    EXPECT_EQ(Json::parse(parsed.out), expected);
    EXPECT_EQ(Setup::watchdogPlist(), home.path() / "Library/LaunchAgents/com.zelmorand.quorvello.watchdog.plist");
}

TEST_F(WatchdogAgent, InstallWritesTheScriptAndLoadsTheAgent)
{
    EXPECT_FALSE(Setup::watchdogReady());
    // The second pass installs over an agent that is already loaded and must end in the same
    // state.
    for (int time = 0; time < 2; ++time) {
        Setup::installWatchdog();
        EXPECT_EQ(readText(Setup::watchdogScriptFile()), Setup::watchdogScript(*bundle.executable));
        EXPECT_EQ(mode(Setup::watchdogScriptFile()), 0700u);
        EXPECT_TRUE(loaded());
        EXPECT_TRUE(Setup::watchdogReady());
        EXPECT_TRUE(Setup::watchdogLoaded());
    }
}

TEST_F(WatchdogAgent, AnAgentLoadedUnderTheLabelCountsAsStarted)
{
    Setup::installWatchdog();
    // The second install now can't unload the first agent. The label stays loaded, which is enough
    // for no error to be raised.
    knob("launchctl.bootout", "fail");
    EXPECT_EQ(failureOf([] { Setup::installWatchdog(); }), "");
    EXPECT_TRUE(loaded());
}

TEST_F(WatchdogAgent, AnAgentThatDoesNotStartIsAnError)
{
    knob("launchctl.bootstrap", "fail");
    EXPECT_EQ(failureOf([] { Setup::installWatchdog(); }),
              "Couldn't start the watchdog: launchctl: Bootstrap failed: operation failed");
    EXPECT_FALSE(Setup::watchdogLoaded());
}

TEST_F(WatchdogAgent, RefreshFollowsAMovedApp)
{
    Setup::refreshWatchdogScript();
    EXPECT_FALSE(fs::exists(Setup::watchdogScriptFile())) << "not installed: nothing to refresh";

    Setup::installWatchdog();
    const std::string plist = readText(Setup::watchdogPlist());
    // Takes the execute bit away, so the check for 0700 below shows that a refresh sets the mode
    // as well as the text.
    fs::permissions(Setup::watchdogScriptFile(), fs::perms(0600));
    bundle.executable = (home.path() / "Applications/Quorvello.app/Contents/MacOS/Quorvello").string();
    Setup::refreshWatchdogScript();
    EXPECT_EQ(readText(Setup::watchdogScriptFile()), Setup::watchdogScript(*bundle.executable));
    EXPECT_EQ(mode(Setup::watchdogScriptFile()), 0700u);
    // The list names the script and not the app, so a moved app leaves it unchanged.
    EXPECT_EQ(readText(Setup::watchdogPlist()), plist);
}

TEST_F(WatchdogAgent, LaunchdRunsTheScriptOfTheMachine)
{
    Setup::installWatchdog();
    const auto ran = machine.control({"launchd", "--once"});
    ASSERT_EQ(ran.code, 0) << ran.out;
    // The app's executable does not exist in this machine: the script has started counting.
    EXPECT_TRUE(fs::exists(StateFiles::file("gone")));
    const auto job = LaunchJobs::find(machine.state(), Setup::watchdogService());
    ASSERT_TRUE(job);
    // A missing app is an ordinary result for the script, not a failed run.
    EXPECT_EQ(job->lastExitStatus, 0);
}

} // namespace
} // namespace quorvello
