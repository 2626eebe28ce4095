// The lid-closed session of the real app, installed and set up on an emulated machine of the test's own: closing the
// lid while it holds the Mac awake pauses what burns the battery, darkens the screen, switches Low Power Mode on and
// backups off, each recorded; opening it puts all of it back, and so do the watchdog and the next start after the app
// was killed.
#include "InstalledApp.h"

#include "core/Json.h"
#include "machine/Machine.h"
#include "host/Host.h"
#include "hostlinux/LinuxServices.h"
#include "machine/Simulators.h"
#include "platform/Brightness.h"
#include "platform/Heartbeat.h"
#include "platform/PowerModeRestore.h"
#include "platform/Shell.h"
#include "platform/Procs.h"
#include "platform/Stats.h"
#include "platform/StateFiles.h"
#include "platform/TimeMachine.h"
#include "support/Eventually.h"
#include "support/PythonReaders.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

namespace quorvello {
namespace {

using namespace testing::prelude;

class LidClosedSession : public testing::SetUpApp {
protected:
    pid_t openApp(const std::string& executable, const std::string& name)
    {
        return InstalledApp::openApp(executable, name, launched);
    }
    double brightness() const { return machine.state().builtInDisplay().value().brightness; }
    int lowPowerMode() const
    {
        const MachineState state = machine.state();
        return state.powerSettings(PowerSource::battery)->value("lowpowermode", -1);
    }
    bool backupsOn() const { return *machine.state().preference("com.apple.TimeMachine", "AutoBackup") == true; }
    // The power assertions that the process holds now, by type.
    static std::vector<std::string> assertionsOf(pid_t pid)
    {
        const auto byProcess = LinuxPowerAssertions().byProcess().value_or(Json::object());
        std::vector<std::string> types;
        for (const Json& assertion : byProcess.value(std::to_string(pid), Json::array()))
            types.push_back(assertion.value("AssertType", ""));
        return types;
    }
    static std::vector<std::string> records()
    {
        std::vector<std::string> found;
        for (const char* name : {"brightness-restore", "display-off", "powermode-restore", "timemachine-restore",
                                 "touched.json", "resume-pids"})
            if (fs::exists(StateFiles::file(name)))
                found.emplace_back(name);
        return found;
    }

    // Everything the session changes is in force, each with its record.
    bool closedAsItShouldBe(pid_t app) const
    {
        return stopped(burner) && stopped(simulator) && stopped(audio->pid()) && !stopped(held) && brightness() == 0
            && assertionsOf(app) == std::vector<std::string>{"PreventUserIdleDisplaySleep"} && lowPowerMode() == 1
            && !backupsOn()
            && records()
            == std::vector<std::string>{"brightness-restore", "powermode-restore", "timemachine-restore",
                                        "touched.json", "resume-pids"};
    }
    // Everything is as it was before the lid closed, and no record is left.
    bool allBack(pid_t app) const
    {
        return !stopped(burner) && !stopped(simulator) && !stopped(audio->pid()) && !stopped(held)
            && brightness() == 0.75 && assertionsOf(app).empty() && lowPowerMode() == 0 && backupsOn()
            && records().empty();
    }
    // The app's heartbeat as a killed app leaves it, a minute old.
    void heartbeatAMinuteOld(pid_t app) const
    {
        const auto then = std::chrono::system_clock::now() - 60s;
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count();
        testing::writeText(Heartbeat::file(), std::to_string(seconds) + " " + std::to_string(app) + " "
                                                  + std::to_string(Procs::startTime(app).value_or(0)));
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Heartbeat::file().c_str(), times, 0), 0);
    }

    Launched launched;
    pid_t burner = 0;
    pid_t held = 0;
    pid_t simulator = 0;
    std::unique_ptr<ChildProcess> audio;
};

// Another emulated machine beside the test's own, made and changed by the control tool; its booted devices are shut
// down at the end.
class BesideMachine {
public:
    BesideMachine() { EXPECT_EQ(control({"init"}), 0); }
    ~BesideMachine() { control({"simulator", "shutdown", "all"}); }
    BesideMachine(const BesideMachine&) = delete;
    BesideMachine& operator=(const BesideMachine&) = delete;

    int control(const std::vector<std::string>& args) const
    {
        const testing::ScopedEnv root("QUORVELLO_ROOT", root_.path().string());
        return Shell::run(testing::machineExecutable(), args).code;
    }
    MachineState state() const { return Machine(root_.path().string()).read().value_or(MachineState()); }

private:
    testing::TempDir root_{"quorvello-root"};
};

TEST_F(LidClosedSession, ClosingPausesDimsAndSavesAndOpeningTheWatchdogOrTheNextStartPutsItAllBack)
{
    control({"energy", "watts-per-core", "4"});
    burner = openApp("/usr/bin/yes", "Burner");
    held = openApp(testing::idleProgram(), "Held");
    control({"simulator", "boot", "iPhone"});
    simulator = Simulators::list(machine.state()).at(0).pid;
    // A player outside any app, which holds the speakers.
    const fs::path player = fs::path(home.path()) / "player";
    fs::copy_file(testing::idleProgram(), player);
    audio = std::make_unique<ChildProcess>(std::vector<std::string>{player.string()});
    control({"assertion", "add", std::to_string(audio->pid()), "PreventUserIdleSystemSleep", "Playing",
             "--resource", "audio-out"});

    auto app = startActive();
    ASSERT_EQ(quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_EQ(quorvello({"set", "pause_time_machine", "on"}).status, 0);
    ASSERT_EQ(quorvello({"hold", "--pid", std::to_string(held), "--reason", "Held app"}).status, 0);
    ASSERT_TRUE(eventually([&] { return machine.state().sleepDisabled(); }));
    ASSERT_TRUE(allBack(app->pid()));

    control({"lid", "close"});
    EXPECT_TRUE(eventually([&] { return closedAsItShouldBe(app->pid()); }));
    EXPECT_TRUE(fs::exists(StateFiles::file("powermode-restore")));

    control({"lid", "open"});
    EXPECT_TRUE(eventually([&] { return allBack(app->pid()); }));
    const auto status = JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json());
    ASSERT_TRUE(status.is_object());
    EXPECT_FALSE(status.contains("not_put_back_yet")) << status.dump();

    // Killed with the lid closed: the watchdog, its heartbeat a minute old, puts everything back and sleep on.
    control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return closedAsItShouldBe(app->pid()); }));
    const pid_t killed = app->pid();
    app->kill();
    heartbeatAMinuteOld(killed);
    control({"launchd", "--once"});
    EXPECT_TRUE(allBack(killed));
    EXPECT_FALSE(machine.state().sleepDisabled());

    // Killed again, the lid opened and the app started instead: its start-up puts everything back.
    app = startActive();
    ASSERT_TRUE(eventually([&] { return closedAsItShouldBe(app->pid()); })) << "the hold, the lid still closed";
    const pid_t again = app->pid();
    app->kill();
    control({"lid", "open"});
    app = startActive();
    EXPECT_TRUE(allBack(again));
    EXPECT_TRUE(assertionsOf(app->pid()).empty());
}

// Half a minute open gives the burning app its baseline; half a minute closed with it paused saves what it drew, and
// the opening leaves a record of the period in stats.json. Then, with simulators, audio and a display, the power
// report names each.
TEST_F(LidClosedSession, ThePeriodsSavingsAreRecordedAndThePowerReportNamesWhatDrawsPower)
{
    control({"energy", "watts-per-core", "4"});
    control({"battery", "percent", "76"});
    burner = openApp("/usr/bin/yes", "Burner");
    held = openApp(testing::idleProgram(), "Held");
    auto app = startActive();
    ASSERT_EQ(quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_EQ(quorvello({"hold", "--pid", std::to_string(held), "--reason", "Nightly build"}).status, 0);
    ASSERT_TRUE(eventually([&] { return machine.state().sleepDisabled(); }));
    // The tick's energy sample every 30 s gives the baseline.
    std::this_thread::sleep_for(35s);

    control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return stopped(burner); }));
    // The next energy sample finds it paused; status is asked only after it, since its own sample restarts the
    // tick's.
    std::this_thread::sleep_for(30s);
    const auto closed = JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json());
    ASSERT_TRUE(closed.contains("saving_now_watts")) << closed.dump();
    EXPECT_GT(closed["saving_now_watts"].get<double>(), 0) << closed.dump();
    std::this_thread::sleep_for(5s);

    control({"lid", "open"});
    ASSERT_TRUE(eventually([&] { return !stopped(burner); }));
    // The record is saved once the period is over, which may be a turn of the app's loop after the burner resumes.
    EXPECT_TRUE(eventually([&] { return fs::exists(SavingsStats::file()); }));
    const auto recorded = testing::runProgram(
        {"/usr/bin/jq", "-c",
         ".sessions | map({halfAMinute: (.closedMinutes > 0.5), saved: (.whSaved > 0), agent, startPercent})",
         SavingsStats::file().string()});
    EXPECT_EQ(recorded.out, "[{\"halfAMinute\":true,\"saved\":true,\"agent\":\"Nightly build\",\"startPercent\":76}]\n")
        << recorded.err;

    control({"simulator", "boot", "iPhone"});
    const fs::path player = fs::path(home.path()) / "player";
    fs::copy_file(testing::idleProgram(), player);
    audio = std::make_unique<ChildProcess>(std::vector<std::string>{player.string()});
    control({"assertion", "add", std::to_string(audio->pid()), "PreventUserIdleSystemSleep", "Playing",
             "--resource", "audio-out"});
    control({"display", "attach"});
    const auto power = quorvello({"power", "--json"});
    ASSERT_EQ(power.status, 0) << power.err;
    const fs::path reply = fs::path(home.path()) / "power.json";
    testing::writeText(reply, power.out);
    const Json report = testing::parsedByStrictPythonJson({reply}).at(0);
    std::vector<std::string> ids;
    for (const Json& suspect : report.value("suspects", Json::array()))
        ids.push_back(suspect.value("id", ""));
    ASSERT_EQ(ids, (std::vector<std::string>{"screen", "simulators", "background_audio", "apps", "external_display",
                                             "low_power"}))
        << report.dump();
    const Json& suspects = report["suspects"];
    EXPECT_EQ(suspects[1]["title"], "1 booted simulator(s) and 0 preview process(es): 1 processes");
    EXPECT_EQ(suspects[2]["title"], "Holding the speakers open: player");
    const std::string busy = suspects[3].value("title", "");
    EXPECT_TRUE(std::regex_match(busy, std::regex(R"(Busy apps: Burner \d+\.\d W \(pause\))"))) << busy;
    EXPECT_EQ(suspects[4]["active"], true);
    EXPECT_EQ(report["lid_closed"], false);
    EXPECT_EQ(report["keeping_awake"], true);
}

// Two emulated machines on one computer, each booting a simulator device, a program named launchd_sim: with its lid
// closed the app pauses its own machine's device and leaves the other machine's running.
TEST_F(LidClosedSession, OnlyThisMachinesSimulatorIsPaused)
{
    const BesideMachine beside;
    ASSERT_EQ(beside.control({"simulator", "boot", "iPhone"}), 0);
    const pid_t other = Simulators::list(beside.state()).at(0).pid;
    control({"simulator", "boot", "iPhone"});
    simulator = Simulators::list(machine.state()).at(0).pid;

    auto app = startActive();
    ASSERT_EQ(quorvello({"hold", "--for", "30m"}).status, 0);
    ASSERT_TRUE(eventually([&] { return machine.state().sleepDisabled(); }));
    control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return stopped(simulator); }));
    EXPECT_FALSE(stopped(other));
    const auto power = JsonText::parse(quorvello({"power", "--json"}).out).value_or(Json());
    EXPECT_EQ(power["suspects"][1]["title"], "1 booted simulator(s) and 0 preview process(es): 1 processes")
        << power.dump();

    control({"lid", "open"});
    EXPECT_TRUE(eventually([&] { return !stopped(simulator); }));
    EXPECT_FALSE(stopped(other));
}

} // namespace
} // namespace quorvello
