// `doctor` and `rescue` as the real executable on machines broken in the ways a machine in trouble is: each run
// ends within its bounded waits, doctor always tells everything it can and exits 0, rescue does every step it can
// and lists the rest.
#include "agents/ApproveJournal.h"
#include "commands/Wire.h"
#include "platform/Heartbeat.h"
#include "platform/Procs.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "support/ChildProcess.h"
#include "support/RescueSentences.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ProgramResult;
using testing::writeText;
using namespace testing::rescueSays;

// The verb, killed after a minute so that a run that hangs fails here instead of holding up the suite.
ProgramResult cli(const std::string& verb)
{
    return testing::runProgram({"/usr/bin/timeout", "-s", "KILL", "60", QUORVELLO_EXE, "cli", verb});
}

// Whether the text holds these lines, in this order, each whole.
bool holdsInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::size_t from = 0;
    for (const std::string& line : lines) {
        const std::size_t at = ("\n" + text).find("\n" + line + "\n", from);
        if (at == std::string::npos)
            return false;
        from = at + line.size() + 1;
    }
    return true;
}

void switchSleepOff(const testing::TempMachine& machine)
{
    ASSERT_EQ(machine.control({"set", "/rootDomain/SleepDisabled", "true"}).code, 0);
    StateFiles::touch(SleepSwitch::holdMarker());
}

// A process that beats as the app and runs as an application with its identifier.
void playTheApp(const testing::TempMachine& machine, pid_t pid)
{
    const auto start = Procs::startTime(pid).value_or(0);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    writeText(Heartbeat::file(),
              std::to_string(now.count()) + " " + std::to_string(pid) + " " + std::to_string(start));
    const Json record = {{"pid", pid},
                         {"pidStart", start},
                         {"bundleId", Wire::bundleIdentifier},
                         {"bundlePath", "/Applications/Quorvello.app"}};
    ASSERT_EQ(machine.control({"set", "/runningApps", Json::array({record}).dump()}).code, 0);
}

TEST(BrokenMachine, DoctorTellsAndRescueDoesWhatItCan)
{
    const auto heading = [](const std::string& changes) {
        return std::vector<std::string>{"App: not running", "Sleep switched off right now: no", changes};
    };
    ChildProcess paused;
    struct Row {
        std::string name;
        std::function<void(const testing::TempMachine&)> breakIt;
        std::vector<std::string> doctorLines;
        int rescueStatus;
        std::string rescueOut;
    };
    const std::vector<Row> rows = {
        {"a damaged heartbeat",
         [](const auto&) { writeText(Heartbeat::file(), "1 2 x\x01\xff"); },
         heading("Changes Quorvello has made right now: none"), 0, allBack},
        {"no launchctl and no sudo",
         [](const auto& machine) {
             switchSleepOff(machine);
             writeText(Setup::watchdogPlist(), "");
             writeText(Setup::watchdogScriptFile(), "");
             fs::remove(machine.path("/bin/launchctl"));
             fs::remove(machine.path("/usr/bin/sudo"));
         },
         {"Watchdog: installed but not loaded (open Quorvello › Settings › General › Set Up)",
          "Sleep permission: missing (open Quorvello to set it up)", "Sleep switched off right now: yes",
          "Changes Quorvello has made right now:", "  sleep is switched off (pmset disablesleep 1)"},
         1, "Couldn't undo:\n  sleep is switched off (pmset disablesleep 1)\n" + byHand},
        {"a journal that cannot be decoded",
         [&](const auto&) {
             paused.stop();
             writeText(StateFiles::file("touched.json"), "[{\"pid\": ");
             writeText(StateFiles::file("resume-pids"), std::to_string(paused.pid()) + "\t/usr/bin/sleep\n");
         },
         {"Changes Quorvello has made right now:", "  paused sleep (pid " + std::to_string(paused.pid()) + ")"}, 1,
         "Couldn't undo:\n  paused sleep (pid " + std::to_string(paused.pid()) + ")\n" + byHand},
        {"a file where the state folder should be", [](const auto&) { testing::TempHome::blockStateFolder(); },
         heading("Changes Quorvello has made right now: none"), 0, allBack},
        {"folders where its files should be",
         [](const auto&) {
             for (const char* name : {"alive", "touched.json", "hold", "auto-approve.json"})
                 fs::create_directories(StateFiles::file(name));
         },
         {"App: not running", "Changes Quorvello has made right now:", "  hold marker present",
          "  Approve everything is on: Claude Code and Codex run without asking (turn off in Settings › Agents)"},
         0, "Approve everything is off: Claude Code and Codex ask before acting again.\n" + allBack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const testing::TempMachine machine;
        const testing::TempHome home;
        row.breakIt(machine);

        const ProgramResult doctor = cli("doctor");
        EXPECT_EQ(doctor.status, 0);
        EXPECT_EQ(doctor.err, "");
        EXPECT_TRUE(holdsInOrder(doctor.out, row.doctorLines)) << doctor.out;

        const ProgramResult rescue = cli("rescue");
        EXPECT_EQ(rescue.status, row.rescueStatus);
        EXPECT_EQ(rescue.err, "");
        EXPECT_EQ(rescue.out, row.rescueOut);
    }
    EXPECT_TRUE(paused.resumes()) << "what a damaged journal still names is resumed";
}

// The app's process is stopped and no session bus answers: doctor gets no status within its wait, and rescue's
// request and wait for the app to quit both run out; it still puts back what it can.
TEST(BrokenMachine, AStoppedAppWithoutASessionBus)
{
    const testing::TempMachine machine;
    const testing::TempHome home;
    testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());
    ChildProcess app;
    app.stop();
    playTheApp(machine, app.pid());
    switchSleepOff(machine);
    machine.allowPmset({"-a disablesleep 0"});

    const ProgramResult doctor = cli("doctor");
    EXPECT_EQ(doctor.status, 0);
    EXPECT_TRUE(holdsInOrder(doctor.out, {"App: running", "  sleep is switched off (pmset disablesleep 1)"}))
        << doctor.out;
    EXPECT_EQ(doctor.out.find("Status: "), std::string::npos);

    const ProgramResult rescue = cli("rescue");
    EXPECT_EQ(rescue.status, 1);
    EXPECT_EQ(rescue.out, stillRuns);
    EXPECT_FALSE(machine.state().sleepDisabled()) << "put back although the app still runs";
}

} // namespace
} // namespace quorvello
