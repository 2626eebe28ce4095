// The installed app across a step of the system clock, which moves the boot time that the kernel gives: the programs
// started after the step (the watchdog, Claude Code's hook, the agent itself) still take the running app for the
// process that beats, and the agent for the process that its hook named, while a dead app and a pid that another
// process has taken over are still told apart. Holds on processes last while those run, though the clock reads a
// time before the boot.
#include "ClaudeHook.h"
#include "InstalledApp.h"

#include "agents/ClaudeHooks.h"
#include "core/Text.h"
#include "host/BootRecord.h"
#include "host/ProcFs.h"
#include "platform/Heartbeat.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "platform/UserDefaults.h"
#include "support/ClockStep.h"
#include "support/Eventually.h"
#include "support/PrivateSystemLog.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::InstalledApp;

class AcrossAClockStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a mount namespace and the setup's rule need root";
        ASSERT_TRUE(clock.ready());
    }

    bool sleepDisabled() const { return installed.machine.state().sleepDisabled(); }
    static bool holdMarked() { return fs::exists(SleepSwitch::holdMarker()); }
    // The watchdog's verdict, as the command gives it.
    std::string watchdog() const { return installed.quorvello({"watchdog"}).out; }
    // The watchdog's verdict as launchd's run of its script gives it, the script's `date` `ahead` seconds off the
    // clock; empty when the script did not hand over to the executable.
    std::string watchdogScript(long long ahead) const
    {
        testing::writeText(tools / "date", "#!/bin/sh\necho $(($(/usr/bin/date +%s) + " + std::to_string(ahead) + "))\n",
                           fs::perms(0755));
        const fs::path said = work / "watchdog-said";
        fs::remove(said);
        std::string service = Setup::watchdogService();
        for (auto slash = service.find('/'); slash != std::string::npos; slash = service.find('/', slash + 2))
            service.replace(slash, 1, "~1");
        installed.control({"set", "/launchd/" + service + "/standardOutPath", Json(said.string()).dump()});
        const testing::ScopedEnv path("PATH", tools.path().string() + ":" + std::string(::getenv("PATH")));
        EXPECT_EQ(installed.machine.control({"launchd", "--once"}).out, "1\n");
        return testing::readText(said);
    }
    // The pids of the holds in runtime.json, in its order.
    static std::vector<pid_t> heldPids()
    {
        std::vector<pid_t> pids;
        const Json runtime = JsonText::parse(testing::readText(StateFiles::file("runtime.json"))).value_or(Json());
        for (const Json& hold : runtime.value("holds", Json::array()))
            pids.push_back(hold.value("pid", 0));
        return pids;
    }

    // First, so that the app and everything the test starts share its namespace.
    testing::ClockStep clock;
    InstalledApp installed;
    testing::TempDir work;
    testing::TempDir tools;
};

TEST_F(AcrossAClockStep, TheWatchdogFindsTheAppAliveAndANewAgentsHookCounts)
{
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    auto app = installed.startActive();
    ASSERT_FALSE(sleepDisabled());
    ASSERT_TRUE(clock.step(3600s));

    // An agent started after the step waits for the person: its hook's event counts, and the app keeps the machine
    // awake for it.
    const auto claude = testing::claudeRunningHook(work.path(), ClaudeHooks::currentCommand(),
                                                   {{"session_id", "5b7d4c9a"},
                                                    {"hook_event_name", "Notification"},
                                                    {"notification_type", "permission_prompt"},
                                                    {"message", "Claude needs your permission to use Bash"}});
    ASSERT_TRUE(InstalledApp::withinTicks(1, [&] { return sleepDisabled(); }));
    ASSERT_TRUE(holdMarked());

    // The watchdog finds the app alive, run as a command and as launchd runs its script when the heartbeat looks a
    // minute old (`date` a minute ahead), and undoes nothing.
    EXPECT_EQ(watchdog(), "alive\n");
    EXPECT_EQ(watchdogScript(60), "alive\n") << "the script handed over to the executable";
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarked());
    EXPECT_EQ(InstalledApp::activePid(), app->pid());

    // Killed, the app is gone for the watchdog, which switches sleep back on.
    const std::string lastBeat = testing::readText(Heartbeat::file());
    app->kill();
    EXPECT_EQ(watchdog(), "restored\n");
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarked());

    // Its pid taken over by another process, here the agent, the app is gone too.
    const auto beat = Text::pieces(lastBeat, " ");
    ASSERT_EQ(beat.size(), 3u) << lastBeat;
    testing::writeText(Heartbeat::file(), std::string(beat[0]) + " " + std::to_string(claude->pid()) + " "
                                              + std::string(beat[2]));
    installed.control({"set", "/rootDomain/SleepDisabled", "true"});
    StateFiles::touch(SleepSwitch::holdMarker());
    EXPECT_EQ(watchdog(), "restored\n");
    EXPECT_FALSE(sleepDisabled());
}

// The boot's record, as the first process of the boot wrote it, says the machine booted an hour later than the clock
// now tells (the clock was set back by more than the machine had been up, after it was written): `hold --pid` and
// `run` keep their holds while their processes run, and the holds end with them.
TEST_F(AcrossAClockStep, HoldsOnProcessesLastWhileTheyRunThoughTheClockWasSetBackPastTheBoot)
{
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const std::string stat = testing::readText("/proc/stat");
    const auto bootTime = stat.find("\nbtime ");
    ASSERT_NE(bootTime, std::string::npos);
    const long long kernel = std::stoll(stat.substr(bootTime + 7));
    const auto uptime = static_cast<long long>(std::stod(testing::readText("/proc/uptime")));
    std::string boot = testing::readText("/proc/sys/kernel/random/boot_id");
    ASSERT_TRUE(boot.ends_with('\n'));
    boot.pop_back();
    StateFiles::dir();
    testing::writeText(BootRecord::file(), boot + " " + std::to_string(kernel + uptime + 3600) + "\n",
                       fs::perms(0600));
    auto app = installed.startActive();

    testing::ChildProcess worker({testing::idleProgram()});
    const auto held = installed.quorvello({"hold", "--pid", std::to_string(worker.pid()), "--reason", "Build"});
    ASSERT_EQ(held.status, 0) << held.err;
    // `run` holds for itself until it holds for its command, the one child it starts.
    testing::ChildProcess run({installed.machine.path("/usr/local/bin/quorvello"), "run", "--",
                               testing::idleProgram()});
    const auto command = [&] {
        for (const auto& entry : ProcFs::listing())
            if (const auto info = ProcFs::info(entry.pid); info && info->parent == run.pid())
                return entry.pid;
        return pid_t{0};
    };
    const auto bothHeld = [&] {
        return heldPids() == std::vector<pid_t>{worker.pid(), command()} && sleepDisabled();
    };
    ASSERT_TRUE(InstalledApp::withinTicks(2, bothHeld)) << testing::readText(StateFiles::file("runtime.json"));
    EXPECT_TRUE(InstalledApp::holdsFor(3, bothHeld)) << testing::readText(StateFiles::file("runtime.json"));

    worker.kill();
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return heldPids() == std::vector<pid_t>{command()}; }));
    // Killed with its command, `run` releases nothing: the hold ends with the command.
    run.kill();
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return heldPids().empty() && !sleepDisabled(); }));
}

// Another user made the boot's record first where everyone may make names, and the kernel's boot time then moved
// with a step of the clock: the watchdog still finds the running app alive, and the killed one dead, also as
// launchd runs its script with the clock set back past the dead app's last beat.
TEST_F(AcrossAClockStep, ARecordMadeFirstByAnotherUserLeavesTheWatchdogRight)
{
    testing::writeText(BootRecord::earlierFile(), "");
    ASSERT_EQ(::chown(BootRecord::earlierFile().c_str(), 65534, 65534), 0);
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"hold", "--reason", "Build"}).status, 0);
    ASSERT_TRUE(InstalledApp::withinTicks(1, [&] { return sleepDisabled(); }));
    ASSERT_TRUE(clock.step(3600s));

    EXPECT_EQ(watchdog(), "alive\n");
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarked());

    app->kill();
    EXPECT_EQ(watchdogScript(-3600), "restored\n") << "a beat an hour ahead of the clock is no sign of life";
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarked());
}

// The record is one line, in a regular file of the user's that only the user may read and write.
bool recordIsGood()
{
    struct stat status{};
    return ::lstat(BootRecord::file().c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0777) == 0600
        && testing::readText(BootRecord::file()).ends_with('\n');
}

// No temporary file of the record's is left beside it.
bool noTemporaries()
{
    return std::ranges::none_of(fs::directory_iterator(StateFiles::dir()), [](const fs::directory_entry& entry) {
        return entry.path().filename().string().starts_with(BootRecord::file().filename().string() + ".tmp");
    });
}

// Where the home's file system makes no file without a name (NFS, SMB, eCryptfs, most FUSE ones), the command line
// and the app write the boot's record all the same, and the watchdog finds the app alive after a step of the clock.
TEST_F(AcrossAClockStep, WithoutFilesWithoutNamesTheRecordIsWrittenAndTheWatchdogFindsTheAppAlive)
{
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const testing::FailingWrites noUnnamedFiles("unnamed:" + StateFiles::dir().filename().string());

    fs::remove(BootRecord::file());
    EXPECT_EQ(installed.quorvello({"doctor"}).status, 0);
    EXPECT_TRUE(recordIsGood()) << "written by the command line";
    const std::string record = testing::readText(BootRecord::file());

    fs::remove(BootRecord::file());
    auto app = installed.startActive();
    EXPECT_TRUE(recordIsGood()) << "written by the app";
    EXPECT_EQ(testing::readText(BootRecord::file()), record);
    EXPECT_TRUE(noTemporaries());

    ASSERT_TRUE(clock.step(3600s));
    EXPECT_EQ(watchdog(), "alive\n");
    EXPECT_EQ(InstalledApp::activePid(), app->pid());
}

// Whatever stands at the record's name when the app starts becomes a record, and the record removed while it runs,
// then written anew from the kernel's boot time by a command after a step of the clock, is the app's own again within
// a beat: after each, a watchdog that sees the clock stepped finds the app alive.
TEST_F(AcrossAClockStep, TheAppKeepsTheRecordItCountsFrom)
{
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const fs::path record = BootRecord::file();
    // The record as any process of the boot writes it: the right one, to be planted in other forms.
    ASSERT_EQ(installed.quorvello({"doctor"}).status, 0);
    const std::string line = testing::readText(record);
    ASSERT_TRUE(recordIsGood()) << line;
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
        {"a folder", [&] { testing::writeText(record / "boot", line); }},
        {"a link to a record", [&] {
             testing::writeText(work / "boot", line, fs::perms(0600));
             fs::create_symlink(work / "boot", record);
         }},
        {"the record, writable by its group", [&] { testing::writeText(record, line, fs::perms(0620)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(clock.step(0s));
        fs::remove_all(record);
        c.plant();
        auto app = installed.startActive();
        EXPECT_TRUE(InstalledApp::withinTicks(1, recordIsGood));
        ASSERT_TRUE(clock.step(3600s));
        EXPECT_EQ(watchdog(), "alive\n");
        app->signal(SIGTERM);
        EXPECT_EQ(app->exitStatus(), 0);
    }

    SCOPED_TRACE("removed while the app runs");
    ASSERT_TRUE(clock.step(0s));
    auto app = installed.startActive();
    const std::string kept = testing::readText(record);
    fs::remove(record);
    ASSERT_TRUE(clock.step(3600s));
    EXPECT_EQ(installed.quorvello({"doctor"}).status, 0);
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return recordIsGood() && testing::readText(record) == kept; }))
        << testing::readText(record);
    EXPECT_EQ(watchdog(), "alive\n");
    EXPECT_EQ(InstalledApp::activePid(), app->pid());
}

// The record of this boot `record` with a boot time an hour later; empty when it is no record.
std::string anHourLater(const std::string& record)
{
    const auto blank = record.find(' ');
    if (blank == std::string::npos)
        return {};
    return record.substr(0, blank + 1) + std::to_string(std::stoll(record.substr(blank + 1)) + 3600) + "\n";
}

// The state folder cannot be changed, and the boot's record in it, written over in place, gives another boot time
// than the running app counts from: the app cannot put its own back, and every process started now counts from the
// record, for which the app's start time is not its own. The watchdog still finds the app alive, as the process that
// holds its lock, and leaves sleep switched off under its hold; `doctor`, whose own look finds a record that holds,
// tells what the app found.
TEST_F(AcrossAClockStep, WhereTheAppCannotKeepItsRecordTheWatchdogFindsItAliveAndTheDoctorSaysWhy)
{
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"hold", "--reason", "Build"}).status, 0);
    ASSERT_TRUE(InstalledApp::withinTicks(1, [&] { return sleepDisabled() && holdMarked(); }));
    const std::string later = anHourLater(testing::readText(BootRecord::file()));
    ASSERT_FALSE(later.empty()) << testing::readText(BootRecord::file());

    const testing::ImmutableFolder fixed(StateFiles::dir());
    if (!fixed.set())
        GTEST_SKIP() << "the file system keeps no immutable flag";
    testing::writeText(BootRecord::file(), later, fs::perms(0600));
    // The app looks at the record before each beat, which moves the heartbeat's time: two beats on, it has looked.
    for (int beat = 0; beat < 2; ++beat) {
        const auto last = fs::last_write_time(Heartbeat::file());
        ASSERT_TRUE(testing::eventually([&] { return fs::last_write_time(Heartbeat::file()) != last; }));
    }

    const auto doctor = installed.quorvello({"doctor"});
    EXPECT_NE(doctor.out.find("App: running\n"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("Boot record: can't be kept (" + BootRecord::file().string()
                              + ": Operation not permitted); after a step of the clock the watchdog may take the "
                                "app for gone\n"),
              std::string::npos)
        << doctor.out;

    EXPECT_EQ(watchdog(), "alive\n");
    EXPECT_EQ(watchdogScript(60), "alive\n") << "the script handed over to the executable";
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarked());
    EXPECT_EQ(InstalledApp::activePid(), app->pid());
}

// The state folder is a read-only mount, and the boot's record in it gives another boot time than the running app
// counts from: the app cannot put its own back and logs why, and no request reaches it, since a request needs the
// folder written. `doctor`, whose own look finds a record that holds, tells from what it sees itself what the app
// logs.
TEST_F(AcrossAClockStep, InAReadOnlyFolderTheDoctorTellsWhatTheAppCannotSay)
{
    testing::SmallDisk disk(installed.home.path());
    if (!disk.mounted())
        GTEST_SKIP() << "needs a disk of its own";
    testing::PrivateSystemLog log;
    ASSERT_TRUE(log.ready()) << "no system log of the test's own";
    fs::create_directories(StateFiles::dir());
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    auto app = installed.startActive();
    const std::string later = anHourLater(testing::readText(BootRecord::file()));
    ASSERT_FALSE(later.empty()) << testing::readText(BootRecord::file());

    // Stopped meanwhile, the app finds the record written over only once the folder is read-only.
    app->signal(SIGSTOP);
    testing::writeText(BootRecord::file(), later, fs::perms(0600));
    ASSERT_TRUE(disk.readOnly(StateFiles::dir()));
    app->signal(SIGCONT);
    const std::string unkept = BootRecord::file().string() + ": Read-only file system";
    EXPECT_TRUE(testing::eventually([&] {
        return std::ranges::any_of(log.messages(), [&](const std::string& message) {
            return message.find("Quorvello: couldn't keep the boot record (" + unkept
                                + "); after a step of the clock its watchdog may take it for gone")
                != std::string::npos;
        });
    })) << "the app's word";

    const auto doctor = installed.quorvello({"doctor"});
    disk.writable(StateFiles::dir());
    EXPECT_NE(doctor.out.find("App: running\n"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("Boot record: can't be kept (" + unkept
                              + "); after a step of the clock the watchdog may take the app for gone\n"),
              std::string::npos)
        << doctor.out;
    EXPECT_EQ(doctor.out.find("Status: "), std::string::npos) << "the app was not reached: " << doctor.out;
}

// Where the record cannot be kept, `doctor` says so and why.
TEST_F(AcrossAClockStep, TheDoctorSaysWhenTheRecordCannotBeKept)
{
    installed.setUp();
    fs::remove(BootRecord::file());
    {
        const testing::ImmutableFolder fixed(StateFiles::dir());
        if (!fixed.set())
            GTEST_SKIP() << "the file system keeps no immutable flag";
        const auto doctor = installed.quorvello({"doctor"});
        EXPECT_NE(doctor.out.find("Boot record: can't be kept (" + BootRecord::file().string()
                                  + ": Operation not permitted); after a step of the clock the watchdog may take the "
                                    "app for gone\n"),
                  std::string::npos)
            << doctor.out;
    }
    EXPECT_EQ(installed.quorvello({"doctor"}).out.find("Boot record"), std::string::npos);
}

} // namespace
} // namespace quorvello
