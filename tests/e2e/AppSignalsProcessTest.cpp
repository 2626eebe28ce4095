// The app ended by a signal, as a session's logout, a terminal's Ctrl-C or a closed terminal end it, or by one that
// a fault raises.
#include "InstalledApp.h"

#include "platform/Heartbeat.h"
#include "platform/Procs.h"
#include "platform/SleepSwitch.h"
#include "support/Eventually.h"
#include "support/PrivateSystemLog.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::InstalledApp;
using namespace std::chrono_literals;

// Sends signals to the installed app while it is active and checks its exit status and what it
// leaves behind: the machine's sleep setting, the hold marker and the heartbeat files. A quit
// signal lets the app clean up and exit with 0, a second one during a stuck cleanup ends it at
// once, a fault's signal ends it after a line in the system log, and a broken pipe leaves it
// running. The quit tests start from holdingApp, which returns only after checking that the hold
// has disabled sleep, so that sleep being enabled later is the quit's doing.
class AppSignals : public testing::SetUpApp {
protected:
    // The active app, holding the Mac awake.
    std::unique_ptr<testing::ChildProcess> holdingApp()
    {
        auto app = startActive();
        EXPECT_EQ(cli({"hold", "--reason", "Training"}).status, 0);
        EXPECT_TRUE(machine.state().sleepDisabled());
        return app;
    }
};

TEST_F(AppSignals, EachQuitSignalQuitsAsTheMenuDoesAndSwitchesSleepBackOn)
{
    // Each signal gets an app of its own, started on what the quit before it left.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        auto app = holdingApp();
        // The heartbeat's temporary file carries the app's process ID: for process 4711 its name
        // ends in ".tmp4711".
        const fs::path beatBefore = Heartbeat::file().string() + ".tmp" + std::to_string(app->pid());
        // Waiting until the file exists gives its absence after the quit a meaning: it was
        // removed, not merely never written.
        ASSERT_TRUE(eventually([&] { return fs::exists(beatBefore); }, 20s));
        app->signal(number);
        EXPECT_EQ(app->exitStatus(), 0);
        EXPECT_FALSE(machine.state().sleepDisabled());
        EXPECT_FALSE(fs::exists(SleepSwitch::holdMarker()));
        EXPECT_FALSE(fs::exists(Heartbeat::file())) << "a clean quit: nothing left for the watchdog";
        EXPECT_FALSE(fs::exists(beatBefore));
    }
}

TEST_F(AppSignals, ASecondSignalCutsAQuitThatHangsShort)
{
    auto app = holdingApp();
    // Switching sleep back on hangs in a sudo that takes its time.
    ASSERT_EQ(machine.control({"knob", "sudo.slow", "60000"}).code, 0);
    app->signal(SIGTERM);
    // The quit is under way once the app waits for its sudo.
    pid_t sudo = 0;
    // Looks for a process whose parent is the app. A process may end between the listing and the
    // query, hence the check that `info` holds a value.
    ASSERT_TRUE(eventually([&] {
        for (const pid_t pid : Procs::allPids())
            if (const auto info = Procs::info(pid); info && info->parent == app->pid())
                sudo = pid;
        return sudo != 0;
    }));
    app->signal(SIGTERM);
    // 128 + 15 = 143 for SIGTERM, where a quit that ran to its end gives 0.
    EXPECT_EQ(app->exitStatus(5), 128 + SIGTERM);
    EXPECT_TRUE(fs::exists(SleepSwitch::holdMarker())) << "left to the watchdog";
    ::kill(sudo, SIGKILL);
}

TEST_F(AppSignals, AFaultsSignalEndsTheAppAsItWouldOnceTheSystemLogNamesIt)
{
    // Set up before any app starts, and kept for all the cases.
    testing::PrivateSystemLog log;
    ASSERT_TRUE(log.ready()) << "no system log of the test's own";
    // Reads the messages anew on each call and looks for the text anywhere in them, so whatever
    // surrounds it in a message doesn't matter.
    const auto logged = [&](const std::string& text) {
        return std::ranges::any_of(log.messages(),
                                   [&](const std::string& each) { return each.find(text) != std::string::npos; });
    };
    const struct {
        int number;
        const char* line;
    } cases[] = {
        {SIGSEGV, "Quorvello: ended by the signal SIGSEGV (Segmentation fault)"},
        {SIGBUS, "Quorvello: ended by the signal SIGBUS (Bus error)"},
        {SIGFPE, "Quorvello: ended by the signal SIGFPE (Floating point exception)"},
        {SIGILL, "Quorvello: ended by the signal SIGILL (Illegal instruction)"},
        {SIGABRT, "Quorvello: ended by the signal SIGABRT (Aborted)"},
    };
    // Messages of earlier cases may still be in the log, but each expected line names its own
    // signal, so none can pass for another's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto app = startActive();
        app->signal(c.number);
        // The signal still decides the status after the app has logged it: SIGSEGV, 11, gives 139.
        // Logging must not turn the fault into an ordinary exit.
        EXPECT_EQ(app->exitStatus(), 128 + c.number);
        // Looked up once, without waiting: the line has to be in the log by the time the app has
        // ended.
        EXPECT_TRUE(logged(c.line)) << ::testing::PrintToString(log.messages());
    }
}

TEST_F(AppSignals, ABrokenPipeEndsNothing)
{
    const auto app = startActive();
    // Left at its default action, SIGPIPE would end the process.
    app->signal(SIGPIPE);
    EXPECT_EQ(cli({"status"}).status, 0);
    // The same process ID shows that the app lived on, rather than a new one having taken its
    // place.
    EXPECT_EQ(InstalledApp::activePid(), app->pid());
}

} // namespace
} // namespace quorvello
