/*
 * Runs `doctor` and `rescue` through CLI::main and checks the report, the exit status and the
 * state they leave on the machine. Each test first arranges the changes to be found, such as sleep
 * switched off or "Approve everything" on, then calls cli(), which captures the output and records
 * what was asked of the app. The test process can pose as the running app, whose replies come from
 * `onAttempt`. Rescue exits with 0 only when everything is back, and otherwise with 1 and a list
 * of what is not.
 */
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "commands/CliDispatch.h"
#include "commands/Wire.h"
#include "host/Fakes.h"
#include "host/RunningApps.h"
#include "platform/Brightness.h"
#include "platform/Heartbeat.h"
#include "platform/Journal.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "support/RescueSentences.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

// `doctor` and `rescue` in this process, on a machine and a home of the test's own; a running app's answers are
// made up by the test.
namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;
using testing::TempMachine;
using namespace testing::rescueSays;

// Both verbs print this line: doctor among the changes in force, rescue among those it couldn't
// undo.
const std::string approveLine =
    "Approve everything is on: Claude Code and Codex run without asking (turn off in Settings › Agents)";

// One question put to the app. The timeout is kept because the tests check it along with the
// words.
struct Asked {
    std::string cmd;
    Json args;
    std::chrono::seconds timeout;
};

// Every test gets a machine and a home of its own, so what one leaves behind cannot reach the
// next.
class DoctorRescue : public ::testing::Test {
protected:
    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    // The verb as the tool runs it; what it asks of the app is recorded and answered with `answer`.
    Result cli(const std::string& verb)
    {
        const std::vector<std::string> arguments{"/usr/local/bin/quorvello", verb};
        std::istringstream in;
        std::ostringstream out, err;
        CLI::Terminal terminal{in, out, err};
        // Any request by this route fails the test. A check on the machine's state must not start
        // the app it reports on.
        const CLI::Sender send = [](auto&&...) {
            ADD_FAILURE() << "doctor and rescue never launch the app";
            return Json::object();
        };
        const CLI::Attempt attempt = [&](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            asked.push_back({cmd, args, timeout});
            // Without an `onAttempt` the answer is nothing, as if no app had replied. The question
            // is recorded either way.
            return onAttempt ? onAttempt(cmd) : std::nullopt;
        };
        const int status = CLI::main(arguments, send, attempt, terminal);
        return {status, out.str(), err.str()};
    }

    // This process plays the running app: it beats and is a running application with the app's identifier.
    static void runAsTheApp()
    {
        // Both signs are given, a fresh heartbeat and a registered application, so that this
        // process passes for the app.
        Heartbeat::Beater().beat();
        // A failing ASSERT in a helper ends only the helper, and the test that called it goes on.
        // The same holds for the two helpers below.
        ASSERT_TRUE(RunningApps::registerSelf(Wire::bundleIdentifier, "/Applications/Quorvello.app"));
    }
    // Sets the switch on the test's machine and leaves the hold marker beside it. A rescue that
    // works has to undo both.
    void switchSleepOff() const
    {
        ASSERT_EQ(machine.control({"set", "/rootDomain/SleepDisabled", "true"}).code, 0);
        StateFiles::touch(SleepSwitch::holdMarker());
    }
    // Writes settings for both agents first, so that turning it on has real files to change and
    // there is something to put back later.
    static void turnApproveOn(AutoApprove::Ends ends = AutoApprove::Ends::manual)
    {
        testing::writeText(AutoApprove::claudeSettingsFile(), R"({"permissions": {"defaultMode": "plan"}})");
        testing::writeText(AutoApprove::codexURL(), "model = \"o3\"\n");
        AutoApprove::turnOn(ends);
        ASSERT_TRUE(AutoApprove::isOn());
    }
    // Gives the first line that begins with `start`, or an empty string if there is none, so a
    // missing line shows up as a plain mismatch in the caller.
    static std::string line(const std::string& text, std::string_view start)
    {
        std::istringstream lines(text);
        for (std::string each; std::getline(lines, each);)
            if (each.starts_with(start))
                return each;
        return "";
    }

    // Members are built in this order and destroyed in reverse, so the machine and the home
    // outlast everything declared after them.
    TempMachine machine;
    TempHome home;
    // Clears the variable for the length of a test. A value from the developer's own shell could
    // otherwise point Codex's folder outside the test's home.
    testing::ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    // Empty until a test sets it. It is called with the command word only; the arguments and the
    // timeout are found in `asked`.
    std::function<std::optional<Json>(const std::string& cmd)> onAttempt;
    std::vector<Asked> asked;
};

TEST_F(DoctorRescue, DoctorOnAFreshMachineCreatesNothing)
{
    const fs::path folder = home.path() / "Library/Application Support/Quorvello";
    const Result doctor = cli("doctor");
    EXPECT_EQ(doctor.status, 0);
    // The whole text is compared, so an extra line would fail as well as a missing one.
    EXPECT_EQ(doctor.out, "Quorvello folder: " + folder.string() +
                              "\n"
                              "App: not running\n"
                              "Watchdog: not installed\n"
                              "Sleep permission: missing (open Quorvello to set it up)\n"
                              "Sleep switched off right now: no\n"
                              "Changes Quorvello has made right now: none\n");
    EXPECT_EQ(doctor.err, "");
    EXPECT_TRUE(asked.empty());
    // Looking must leave no trace: even the Library folder, which a fresh home lacks, may not be
    // created.
    EXPECT_FALSE(fs::exists(home.path() / "Library")) << "no state folder, no replies folder";
}

TEST_F(DoctorRescue, DoctorTellsTheWatchdogAndThePermissionAsTheyAre)
{
    FakeMainBundle bundle;
    bundle.executable = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
    // The host keeps a pointer to the bundle, so the bundle is declared first and destroyed last.
    ScopedHost host({.mainBundle = &bundle});
    // Runs doctor afresh on each call, so each expectation sees the machine as it is at that
    // moment.
    const auto lines = [&] {
        const std::string out = cli("doctor").out;
        return line(out, "Watchdog: ") + "\n" + line(out, "Sleep permission: ");
    };

    Setup::installWatchdog();
    machine.allowPmset({"-a disablesleep 1"});
    EXPECT_EQ(lines(), "Watchdog: running\nSleep permission: set up");

    // bootout unloads the job but leaves it installed, which is the state between "running" and
    // "not installed".
    ASSERT_EQ(machine.run("/bin/launchctl", {"bootout", Setup::watchdogService()}).code, 0);
    ASSERT_EQ(machine.control({"knob", "sudo", "refuse"}).code, 0);
    EXPECT_EQ(lines(), "Watchdog: installed but not loaded (open Quorvello › Settings › General › Set Up)\n"
                       "Sleep permission: missing (open Quorvello to set it up)");

    // A rule that does not allow switching sleep off is no permission either.
    ASSERT_EQ(machine.control({"knob", "sudo", "clear"}).code, 0);
    // Now sudo answers again but allows only `sleepnow`. For "missing" to be right, this list has
    // to take the place of the earlier one, and doctor has to look for the one command it needs.
    machine.allowPmset({"sleepnow"});
    EXPECT_EQ(line(cli("doctor").out, "Sleep permission: "), "Sleep permission: missing (open Quorvello to set it up)");
}

TEST_F(DoctorRescue, DoctorListsEveryChangeWithApproveEverythingLast)
{
    switchSleepOff();
    // A name from outside cannot drive the terminal.
    ASSERT_TRUE(Journal::save({{4242, 1, "/Applications/Evil.app/Contents/MacOS/evil\x1b[2J", true},
                               {4343, 2, "/usr/bin/make", false}}));
    StateFiles::touch(Brightness::marker());
    turnApproveOn();

    const std::string out = cli("doctor").out;
    // The switch is reported twice, as a fact here and as one of the changes below.
    EXPECT_EQ(line(out, "Sleep switched off right now: "), "Sleep switched off right now: yes");
    EXPECT_NE(out.find("Changes Quorvello has made right now:\n"
                       "  paused evil\\x1b[2J (pid 4242)\n"
                       "  slowed make (pid 4343)\n"
                       "  sleep is switched off (pmset disablesleep 1)\n"
                       "  screen dimmed to zero\n"
                       "  " +
                       approveLine + "\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with(approveLine + "\n")) << "nothing after the changes while the app is not running";
}

TEST_F(DoctorRescue, DoctorAsksARunningAppForItsStatusAndNotes)
{
    runAsTheApp();
    struct Case {
        std::optional<Json> reply;
        std::string end;
    };
    // A reply is used only if it says ok, and each note only if it is text: the warning 3 is
    // skipped while "Heat" is still shown. A refusal or no reply leaves the report ending with the
    // changes.
    const Case cases[] = {
        {Json{{"ok", true}, {"status", "Awake: build"}, {"warning", "Battery at 21%"}, {"blocked_by", "Only on power"}},
         "Status: Awake: build\nNote: Battery at 21%\nNote: Only on power\n"},
        {Json{{"ok", true}, {"status", "Asleep\x1b[2J"}, {"warning", 3}, {"blocked_by", "Heat"}},
         "Status: Asleep\\x1b[2J\nNote: Heat\n"},
        {Json{{"ok", false}, {"error", "busy"}}, "right now: none\n"},
        {std::nullopt, "right now: none\n"},
    };
    for (const Case& c : cases) {
        // Questions pile up across runs, so the list is emptied before each case to make the count
        // of one meaningful.
        asked.clear();
        onAttempt = [&](const std::string&) { return c.reply; };
        const Result doctor = cli("doctor");
        // A busy or silent app is not a failure of doctor, so the status is 0 in all four cases.
        EXPECT_EQ(doctor.status, 0);
        EXPECT_EQ(line(doctor.out, "App: "), "App: running");
        EXPECT_TRUE(doctor.out.ends_with(c.end)) << doctor.out;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].cmd, "status");
        EXPECT_EQ(asked[0].args, Json::object());
        EXPECT_EQ(asked[0].timeout, 5s);
    }
}

// The boot's record holds for a process started now, and the running app cannot keep its own (it counts from another
// boot time): the doctor tells what the app found, before the changes, from the one status it asks for.
TEST_F(DoctorRescue, DoctorTellsWhyTheRunningAppCannotKeepTheBootRecord)
{
    runAsTheApp();
    const std::string unkept = "/home/ada/Library/Application Support/Quorvello/boot: Operation not permitted";
    struct Case {
        Json reply;
        std::string told;
    };
    // Each text reaches back past the changes, because ends_with ignores what stands before it. In
    // the last case the sleep line directly before the changes shows that no boot record line was
    // printed between them.
    const Case cases[] = {
        {{{"ok", true}, {"status", "Idle"}, {"boot_record_unkept", unkept}},
         "Boot record: can't be kept (" + unkept + "); after a step of the clock the watchdog may take the app for gone\n"
         "Changes Quorvello has made right now: none\nStatus: Idle\n"},
        {{{"ok", true}, {"status", "Idle"}, {"boot_record_unkept", "boot\x1b[2J: why"}},
         "Boot record: can't be kept (boot\\x1b[2J: why); after a step of the clock the watchdog may take the app for "
         "gone\n"
         "Changes Quorvello has made right now: none\nStatus: Idle\n"},
        {{{"ok", true}, {"status", "Idle"}},
         "Sleep switched off right now: no\nChanges Quorvello has made right now: none\nStatus: Idle\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        asked.clear();
        onAttempt = [&](const std::string&) { return c.reply; };
        const Result doctor = cli("doctor");
        EXPECT_TRUE(doctor.out.ends_with(c.told)) << doctor.out;
        // The boot record and the status come from the same reply, so the app is not asked twice.
        EXPECT_EQ(asked.size(), 1u);
    }
}

TEST_F(DoctorRescue, RescueWithNothingChangedAndNoAppSaysEverythingIsBack)
{
    const Result rescue = cli("rescue");
    EXPECT_EQ(rescue.status, 0);
    EXPECT_EQ(rescue.out, allBack);
    EXPECT_EQ(rescue.err, "");
    // With no app running there is nobody to ask to quit.
    EXPECT_TRUE(asked.empty());
}

TEST_F(DoctorRescue, RescueAsksTheAppToQuitAndPutsBackWhatItLeft)
{
    runAsTheApp();
    switchSleepOff();
    // Allows only the command that switches sleep back on, which is all rescue needs here.
    machine.allowPmset({"-a disablesleep 0"});
    onAttempt = [](const std::string&) {
        // The app quits: its heartbeat is gone.
        fs::remove(Heartbeat::file());
        // No reply is given although the app has quit, and rescue still succeeds: it goes by
        // whether the app is still there, not by the answer.
        return std::nullopt;
    };

    const Result rescue = cli("rescue");
    EXPECT_EQ(rescue.status, 0);
    EXPECT_EQ(rescue.out, allBack);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].cmd, "quit");
    EXPECT_EQ(asked[0].timeout, 5s);
    // Both halves of what switchSleepOff() set up have to be undone, the switch and its marker.
    EXPECT_FALSE(machine.state().sleepDisabled());
    EXPECT_FALSE(fs::exists(SleepSwitch::holdMarker()));
}

TEST_F(DoctorRescue, RescueListsWhatSudoWouldNotPutBack)
{
    switchSleepOff();
    // sudo is refused only after sleep was switched off, so the change is there but cannot be
    // taken back.
    ASSERT_EQ(machine.control({"knob", "sudo", "refuse"}).code, 0);

    const Result rescue = cli("rescue");
    EXPECT_EQ(rescue.status, 1);
    EXPECT_EQ(rescue.out, "Couldn't undo:\n  sleep is switched off (pmset disablesleep 1)\n" + byHand);
    // Confirms that the report is true: the switch is still on, which is why the output ends with
    // the steps to do by hand.
    EXPECT_TRUE(machine.state().sleepDisabled());
}

TEST_F(DoctorRescue, RescueSaysApproveEverythingIsOffOnlyWhenItsRecordIsGone)
{
    // Whether the watchdog's run ends it (a window that ends with the work or at a time) or rescue does.
    for (const auto ends : {AutoApprove::Ends::manual, AutoApprove::Ends::work, AutoApprove::Ends::time}) {
        // Each round turns it on again after the last rescue ended it, so all three kinds of
        // window start from the same state.
        turnApproveOn(ends);
        const Result off = cli("rescue");
        EXPECT_EQ(off.status, 0);
        // This line comes before the general one, and only when there was something to turn off;
        // the rescue with nothing changed prints `allBack` alone.
        EXPECT_EQ(off.out, "Approve everything is off: Claude Code and Codex ask before acting again.\n" + allBack);
        EXPECT_FALSE(AutoApprove::isOn());
    }

    turnApproveOn();
    fs::remove(AutoApprove::claudeSettingsFile());
    // A folder in place of the settings file can't be read as JSON, so Claude Code's part cannot
    // be put back.
    fs::create_directory(AutoApprove::claudeSettingsFile());
    const Result stuck = cli("rescue");
    EXPECT_EQ(stuck.status, 1);
    // The reason comes first, then the same change in the list of what is left, since it is still
    // in force.
    EXPECT_EQ(stuck.out, "Couldn't turn Approve everything off: Couldn't read ~/.claude/settings.json to put it back "
                         "(it isn't plain JSON or can't be opened). Approve everything may still be on; Quorvello "
                         "keeps trying.\n"
                         "Couldn't undo:\n  " +
                             approveLine + "\n" + byHand);
    // The record stays after a failed attempt, so a later one still knows there is something to
    // put back.
    EXPECT_TRUE(AutoApprove::isOn());
}

TEST_F(DoctorRescue, RescueSaysSoWhenTheAppIsStillRunning)
{
    runAsTheApp();
    // `onAttempt` is not set, so the quit gets no answer, and the heartbeat stays in place. Rescue
    // then has to report that the app still runs and must not claim that everything is back.
    const Result rescue = cli("rescue");
    EXPECT_EQ(rescue.status, 1);
    EXPECT_EQ(rescue.out, stillRuns);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].cmd, "quit");
}

} // namespace
} // namespace quorvello
