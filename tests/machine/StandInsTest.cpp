/*
 * Runs the programs that stand in for macOS tools such as pmset, sudo, osascript and launchctl,
 * and checks them against an emulated machine. A test starts a tool through the machine, looks at
 * its exit status and output, and then reads the machine's state for the effect. The control tool
 * prepares the conditions: it sets knobs that make operations fail, chooses how prompts are
 * answered and installs apps. Tools and tests share nothing but that machine, so the state has to
 * be read again after each step. Where a process starts or ends on its own time, the test polls
 * for the result.
 */
#include "core/PropertyList.h"
#include "host/AppBundle.h"
#include "host/RunningApps.h"
#include "host/SystemPaths.h"
#include "machine/Applications.h"
#include "machine/Assertions.h"
#include "machine/LaunchJobs.h"
#include "machine/Simulators.h"
#include "machine/tools/StandIns.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <future>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::eventually;
using testing::readText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempMachine;
using testing::writeText;

// Looks the name up by the real user id instead of reading an environment variable, so it is the
// name a sudo rule must carry to apply to this process. The user needs an entry in the password
// database.
std::string loginName()
{
    return ::getpwuid(::getuid())->pw_name;
}

// Each test gets a fresh machine. The run helpers take a tool's path as seen inside the machine,
// such as /usr/bin/pmset, while pmset() gives its full path on the host, which is the form that
// rules and sudo's arguments need.
class StandIns : public ::testing::Test {
protected:
    std::string pmset() const { return machine.path("/usr/bin/pmset"); }
    Shell::Result sudo(std::vector<std::string> args) const { return machine.run("/usr/bin/sudo", args); }
    Shell::Result pmsetRun(std::vector<std::string> args) const { return machine.run("/usr/bin/pmset", args); }
    // A rule for the caller that allows these command lines without a password.
    std::string rule(const std::vector<std::string>& lines) const
    {
        // Two lines A and B become "Cmnd_Alias QUORVELLO_PMSET = A, B", and a second line then
        // grants that alias to the login name. The comma goes before each line but the first.
        std::string alias;
        for (const auto& line : lines)
            alias += (alias.empty() ? "" : ", ") + line;
        return "Cmnd_Alias QUORVELLO_PMSET = " + alias + "\n" + loginName() + " ALL=(root) NOPASSWD: QUORVELLO_PMSET\n";
    }

    TempMachine machine;
};

TEST_F(StandIns, SudoRunsOnlyWhatTheInstalledRuleAllows)
{
    // With -n sudo may not prompt, so a command that no rule covers fails at once and leaves the
    // state as it was.
    auto refused = sudo({"-n", pmset(), "-a", "disablesleep", "1"});
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.out.find("not allowed"), std::string::npos) << refused.out;
    EXPECT_FALSE(machine.state().sleepDisabled());

    // A rule covers the arguments as well as the program, so switching on and switching off each
    // need a line of their own.
    machine.installRule(rule({pmset() + " -a disablesleep 1", pmset() + " -a disablesleep 0"}));
    auto allowed = sudo({"-n", pmset(), "-a", "disablesleep", "1"});
    EXPECT_EQ(allowed.code, 0) << allowed.out;
    EXPECT_TRUE(machine.state().sleepDisabled());
    EXPECT_NE(pmsetRun({"-g", "custom"}).out.find("SleepDisabled\t\t1"), std::string::npos);
    auto shown = machine.control({"show", "/rootDomain/SleepDisabled"});
    EXPECT_EQ(shown.out, "true\n");

    // Neither command matches the rule: sleepnow is not listed, and the second names plain
    // /usr/bin/pmset where the rule has the full path inside the machine.
    EXPECT_NE(sudo({"-n", pmset(), "sleepnow"}).code, 0);
    EXPECT_NE(sudo({"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}).code, 0);
    EXPECT_FALSE(machine.state().sleepState().asleep);
}

TEST_F(StandIns, SudoProbesWithDashL)
{
    machine.installRule(rule({pmset() + " -a disablesleep 1"}));
    // With -l and a command, sudo only says whether it would be allowed: it prints the command
    // line and returns 0, or returns 1. A bare -l lists the rules. The check at the end shows that
    // the probe did not run pmset.
    auto yes = sudo({"-n", "-l", pmset(), "-a", "disablesleep", "1"});
    EXPECT_EQ(yes.code, 0);
    EXPECT_EQ(yes.out, pmset() + " -a disablesleep 1\n");
    EXPECT_EQ(sudo({"-n", "-l", pmset(), "relative", "wake", "900"}).code, 1);
    auto listing = sudo({"-l"});
    EXPECT_EQ(listing.code, 0);
    EXPECT_NE(listing.out.find("NOPASSWD: " + pmset() + " -a disablesleep 1"), std::string::npos) << listing.out;
    EXPECT_FALSE(machine.state().sleepDisabled());
}

TEST_F(StandIns, SudoReadsRuleFilesAsSudoDoes)
{
    const std::string allowDisable = rule({pmset() + " -a disablesleep 1"});
    // The staging copy starts with a dot: sudo ignores it.
    machine.installRule(allowDisable, ".quorvello.staging");
    EXPECT_NE(sudo({"-n", pmset(), "-a", "disablesleep", "1"}).code, 0);
    // A rule that needs a password cannot be used without a prompt.
    machine.installRule("Cmnd_Alias Q = " + pmset() + " -a disablesleep 1\n" + loginName() + " ALL=(root) Q\n");
    // The command matches the rule, which lacks NOPASSWD. The message is therefore about the
    // password, unlike the "not allowed" for a command without a rule.
    auto password = sudo({"-n", pmset(), "-a", "disablesleep", "1"});
    EXPECT_NE(password.code, 0);
    EXPECT_NE(password.out.find("a password is required"), std::string::npos);
    // A syntax error anywhere makes sudo refuse everything.
    machine.installRule(allowDisable);
    // The good rule stays in place next to this file, so the refusal can only come from the file
    // that does not parse.
    machine.installRule("this is not sudoers\n", "other");
    auto broken = sudo({"-n", pmset(), "-a", "disablesleep", "1"});
    EXPECT_NE(broken.code, 0);
    EXPECT_NE(broken.out.find("parse error"), std::string::npos);
    EXPECT_FALSE(machine.state().sleepDisabled());
}

TEST_F(StandIns, SudoKnobRefusesEvenAnAllowedCommand)
{
    // The rule is there first, so the refusals below are the knob's doing and not those of a
    // missing rule. The knob covers the probe as well as the run.
    machine.installRule(rule({pmset() + " -a disablesleep 1"}));
    ASSERT_EQ(machine.control({"knob", "sudo", "refuse"}).code, 0);
    EXPECT_NE(sudo({"-n", pmset(), "-a", "disablesleep", "1"}).code, 0);
    EXPECT_NE(sudo({"-n", "-l", pmset(), "-a", "disablesleep", "1"}).code, 0);
    EXPECT_FALSE(machine.state().sleepDisabled());
}

TEST_F(StandIns, SudoPassesTheRootOnToItsCommand)
{
    // The environment names a different directory, so finding the machine's root in the output
    // shows that sudo did not just hand on the inherited value. The line break in the searched
    // text keeps a longer path from matching.
    TempDir other("quorvello-elsewhere");
    ScopedEnv elsewhere("QUORVELLO_ROOT", other.path().string());
    machine.installRule(rule({"/usr/bin/env"}));
    auto result = sudo({"-n", "/usr/bin/env"});
    ASSERT_EQ(result.code, 0) << result.out;
    EXPECT_NE(result.out.find("QUORVELLO_ROOT=" + machine.root() + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("SUDO_USER=" + loginName() + "\n"), std::string::npos);
}

TEST_F(StandIns, FindTheirRootFromTheirPathOrTheEnvironment)
{
    using quorvello::StandIns::rootFor;
    // With the variable unset only the path counts: /tmp/m/usr/bin/pmset without its ending
    // /usr/bin/pmset leaves /tmp/m, and the spelling with ".." gives the same. If nothing is left,
    // or the path ends differently, there is no root.
    ScopedEnv unset("QUORVELLO_ROOT", std::nullopt);
    EXPECT_EQ(rootFor("/tmp/m/usr/bin/pmset", "/usr/bin/pmset"), "/tmp/m");
    EXPECT_EQ(rootFor("/tmp/m/usr/bin/../bin/pmset", "/usr/bin/pmset"), "/tmp/m");
    EXPECT_EQ(rootFor("/usr/bin/pmset", "/usr/bin/pmset"), std::nullopt);
    EXPECT_EQ(rootFor("/tmp/tools/pmset", "/usr/bin/pmset"), std::nullopt);
    // The variable is only the fallback. It serves the path that yields no root, while a path that
    // yields one still wins.
    ScopedEnv root("QUORVELLO_ROOT", "/tmp/env");
    EXPECT_EQ(rootFor("/tmp/tools/pmset", "/usr/bin/pmset"), "/tmp/env");
    EXPECT_EQ(rootFor("/tmp/m/usr/bin/pmset", "/usr/bin/pmset"), "/tmp/m");

    ScopedEnv none("QUORVELLO_ROOT", std::nullopt);
    EXPECT_EQ(machine.run("/usr/bin/pmset", {"displaysleepnow"}).code, 0);
    EXPECT_TRUE(machine.state().displaysAsleep());
    // exec -a gives the program the bare name pmset, so it acts as that tool but has no path to
    // take a root from. With the variable unset too, it has to stop with an error.
    auto lost = Shell::run("/bin/bash", {"-c", "exec -a pmset '" + testing::machineExecutable() + "' -g custom"});
    EXPECT_NE(lost.code, 0);
    EXPECT_NE(lost.out.find("no emulated machine"), std::string::npos) << lost.out;
}

TEST_F(StandIns, PmsetChangesEachSettingItsWay)
{
    EXPECT_EQ(pmsetRun({"-b", "lowpowermode", "1"}).code, 0);
    EXPECT_EQ(pmsetRun({"-c", "displaysleep", "5"}).code, 0);
    EXPECT_EQ(pmsetRun({"relative", "wake", "900"}).code, 0);
    auto state = machine.state();
    // -b writes the battery settings alone, so the same key still reads 0 under AC. In the same
    // way -c puts the 5 for displaysleep under AC.
    EXPECT_EQ((*state.powerSettings(PowerSource::battery))["lowpowermode"], 1);
    EXPECT_EQ((*state.powerSettings(PowerSource::ac))["lowpowermode"], 0);
    EXPECT_EQ((*state.powerSettings(PowerSource::ac))["displaysleep"], 5);
    EXPECT_TRUE(state.lowPowerMode());
    ASSERT_EQ(state.sleepState().relativeWakes.size(), 1u);
    // The relative wake is stored as a point in time, 900 seconds after the command ran. The
    // tolerance of 60 covers the time between the command and this check.
    EXPECT_NEAR(state.sleepState().relativeWakes[0], unixSeconds(std::chrono::system_clock::now()) + 900, 60);

    // Each line breaks a different rule: a powermode of 3, disablesleep for one power source
    // alone, an unknown setting, a missing value, a delay that is no number, -g without a subject,
    // and no arguments at all. The message on failure gives only the number of arguments.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"-b", "powermode", "3"}, {"-b", "disablesleep", "1"}, {"-a", "bogus", "1"},
          {"-a", "sleep"}, {"relative", "wake", "soon"}, {"-g"}, {}})
        EXPECT_NE(pmsetRun(bad).code, 0) << bad.size();
}

TEST_F(StandIns, PmsetCustomListsBothSectionsInTheToolsLayout)
{
    auto text = pmsetRun({"-g", "custom"}).out;
    // Position 0 means that the battery section opens the listing, and the AC section must start
    // on a new line after it.
    EXPECT_EQ(text.find("Battery Power:\n"), 0u) << text;
    EXPECT_NE(text.find("\nAC Power:\n"), std::string::npos);
    EXPECT_NE(text.find("\n lowpowermode         0\n"), std::string::npos) << text;
    // The line for disabled sleep is absent while the setting is off; the first sudo test sees it
    // once the setting is on.
    EXPECT_EQ(text.find("SleepDisabled"), std::string::npos);

    // A machine without a battery has no battery section at all, not an empty one.
    machine.control({"battery", "none"});
    EXPECT_EQ(pmsetRun({"-g", "custom"}).out.find("Battery Power:"), std::string::npos);
}

TEST_F(StandIns, PmsetSleepsOnlyWhenSleepIsEnabled)
{
    EXPECT_EQ(pmsetRun({"-a", "disablesleep", "1"}).code, 0);
    // The command returns 0 even though sleep is disabled, so its status tells nothing. Only the
    // state shows that the machine stayed awake.
    EXPECT_EQ(pmsetRun({"sleepnow"}).code, 0);
    EXPECT_FALSE(machine.state().sleepState().asleep);
    EXPECT_EQ(pmsetRun({"-a", "disablesleep", "0"}).code, 0);
    EXPECT_EQ(pmsetRun({"sleepnow"}).out, "Sleeping now...\n");
    EXPECT_TRUE(machine.state().sleepState().asleep);
}

TEST_F(StandIns, KnobsMakeOperationsFailWithTheirStatus)
{
    // The status is what the program must exit with: "fail" and "refuse" give 1, and a number as
    // the knob's value becomes the status itself, as with 7. The output says "refused" for
    // "refuse" and "failed" for the others.
    struct Case {
        std::string knob;
        std::string value;
        std::string program;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {"pmset.disablesleep", "fail", "/usr/bin/pmset", {"-a", "disablesleep", "1"}, 1},
        {"pmset.powermode", "7", "/usr/bin/pmset", {"-b", "powermode", "1"}, 7},
        {"pmset.sleepnow", "refuse", "/usr/bin/pmset", {"sleepnow"}, 1},
        {"pmset.custom", "fail", "/usr/bin/pmset", {"-g", "custom"}, 1},
        {"tmutil.disable", "fail", "/usr/bin/tmutil", {"disable"}, 1},
        {"defaults.read", "fail", "/usr/bin/defaults", {"read", "com.apple.TimeMachine", "AutoBackup"}, 1},
        {"caffeinate", "fail", "/usr/bin/caffeinate", {"-t", "1"}, 1},
    };
    // The whole text of the state file is kept for the comparison at the end. It comes out equal
    // only if no failing operation changed anything and each cleared knob left no trace, so the
    // clearing inside the loop is part of the check.
    const std::string before = readText(machine.machine().stateFile());
    for (const auto& c : cases) {
        ASSERT_EQ(machine.control({"knob", c.knob, c.value}).code, 0) << c.knob;
        auto result = machine.run(c.program, c.args);
        EXPECT_EQ(result.code, c.status) << c.knob << ": " << result.out;
        EXPECT_NE(result.out.find(c.value == "refuse" ? "refused" : "failed"), std::string::npos) << result.out;
        ASSERT_EQ(machine.control({"knob", c.knob, "clear"}).code, 0);
    }
    EXPECT_EQ(readText(machine.machine().stateFile()), before);
}

TEST_F(StandIns, TmutilSwitchesTheTimeMachinePreferenceThatDefaultsReads)
{
    // The domain can be given as this path, without a file extension, or by its bare name. Both
    // lead to the preference that tmutil switches, which starts out as 1.
    const std::string preferences = machine.path("/Library/Preferences/com.apple.TimeMachine");
    EXPECT_EQ(machine.run("/usr/bin/defaults", {"read", preferences, "AutoBackup"}).out, "1\n");
    EXPECT_EQ(machine.run("/usr/bin/tmutil", {"disable"}).code, 0);
    EXPECT_EQ(machine.run("/usr/bin/defaults", {"read", preferences, "AutoBackup"}).out, "0\n");
    EXPECT_EQ(machine.run("/usr/bin/tmutil", {"enable"}).code, 0);
    EXPECT_EQ(machine.run("/usr/bin/defaults", {"read", "com.apple.TimeMachine", "AutoBackup"}).out, "1\n");

    auto missing = machine.run("/usr/bin/defaults", {"read", preferences, "Nothing"});
    EXPECT_EQ(missing.code, 1);
    // The message starts with an empty line and repeats the domain as it was given, here the full
    // path.
    EXPECT_EQ(missing.out, "\nThe domain/default pair of (" + preferences + ", Nothing) does not exist\n");
    EXPECT_NE(machine.run("/usr/bin/tmutil", {"startbackup"}).code, 0);
}

TEST_F(StandIns, OsascriptAnswersThePromptAsTheKnobSays)
{
    const std::string marker = machine.root() + "/ran";
    const std::string command = "/bin/echo \"a \\\\ b\" > '" + marker + "'";
    std::string escaped;
    for (char c : command) {
        // AppleScript strings need a backslash before each quote and each backslash. Without this
        // the first quote in the command would end the script's string; with it, osascript has to
        // undo the escaping before the shell gets the command.
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    const std::string script =
        "do shell script \"" + escaped + "\" with administrator privileges with prompt \"Quorvello needs it.\"";

    ASSERT_EQ(machine.control({"prompt", "cancel"}).code, 0);
    auto cancelled = machine.run("/usr/bin/osascript", {"-e", script});
    EXPECT_EQ(cancelled.code, 1);
    EXPECT_NE(cancelled.out.find("execution error: User canceled. (-128)"), std::string::npos) << cancelled.out;
    // The command creates the marker, so its absence proves that nothing ran.
    EXPECT_FALSE(std::filesystem::exists(marker));

    ASSERT_EQ(machine.control({"prompt", "fail"}).code, 0);
    auto failed = machine.run("/usr/bin/osascript", {"-e", script});
    EXPECT_EQ(failed.code, 1);
    // The number -128 stands for the user's own cancel. A prompt that fails must not carry it, or
    // a caller could not tell the two apart.
    EXPECT_EQ(failed.out.find("(-128)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));

    ASSERT_EQ(machine.control({"prompt", "accept"}).code, 0);
    auto accepted = machine.run("/usr/bin/osascript", {"-e", script});
    EXPECT_EQ(accepted.code, 0) << accepted.out;
    EXPECT_EQ(readText(marker), "a \\ b\n");
}

TEST_F(StandIns, AnAskingPromptWaitsPendingForItsAnswerFromTheControlTool)
{
    const std::string marker = machine.root() + "/ran";
    const std::string script = "do shell script \"touch '" + marker
        + "'\" with administrator privileges with prompt \"Quorvello needs your password.\"";
    ASSERT_EQ(machine.control({"prompt", "ask"}).code, 0);
    EXPECT_EQ(machine.control({"prompt", "answer", "accept"}).code, 1) << "nothing waits yet";

    // Cancel has to come first: accepting creates the marker, and the checks that nothing ran
    // would then fail.
    for (const char* answer : {"cancel", "accept"}) {
        // osascript does not return until the prompt is answered, so it runs on another thread
        // while this one watches the state and gives the answer.
        auto asked = std::async(std::launch::async, [&] { return machine.run("/usr/bin/osascript", {"-e", script}); });
        ASSERT_TRUE(eventually([&] { return machine.state().pendingPrompt().has_value(); }));
        const PendingPrompt pending = *machine.state().pendingPrompt();
        EXPECT_EQ(pending.text, "Quorvello needs your password.");
        EXPECT_EQ(pending.answer, std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing runs before the answer";
        // "ask" is a mode and not an answer, so it is refused with 2 and the prompt goes on
        // waiting for the real answer below. Answering when no prompt waits gives 1 instead.
        EXPECT_EQ(machine.control({"prompt", "answer", "ask"}).code, 2);
        ASSERT_EQ(machine.control({"prompt", "answer", answer}).code, 0);
        // Waits for osascript to end, so the checks on the prompt and the marker see the finished
        // result.
        const auto result = asked.get();
        EXPECT_EQ(machine.state().pendingPrompt(), std::nullopt) << "the answered prompt is gone";
        if (std::string_view(answer) == "cancel") {
            EXPECT_EQ(result.code, 1);
            EXPECT_NE(result.out.find("execution error: User canceled. (-128)"), std::string::npos) << result.out;
            EXPECT_FALSE(std::filesystem::exists(marker));
        } else {
            EXPECT_EQ(result.code, 0) << result.out;
            EXPECT_TRUE(std::filesystem::exists(marker));
        }
    }
}

TEST_F(StandIns, OsascriptReportsAFailedCommandWithItsMessageAndStatus)
{
    auto result = machine.run("/usr/bin/osascript",
                              {"-e", "do shell script \"echo visudo: bad rule >&2; exit 3\" with administrator "
                                     "privileges"});
    EXPECT_EQ(result.code, 1);
    // What the command wrote to stderr becomes the message and its status goes into the
    // parentheses, here 3. The status of osascript itself is 1 all the same.
    EXPECT_NE(result.out.find(": execution error: visudo: bad rule (3)\n"), std::string::npos) << result.out;
    EXPECT_NE(machine.run("/usr/bin/osascript", {"-e", "display dialog \"x\""}).code, 0);
}

TEST_F(StandIns, LaunchctlLoadsPrintsAndUnloadsAgents)
{
    const std::string plist = machine.root() + "/agent.plist";
    // RunAtLoad makes the agent due as soon as it is loaded, so the test need not wait out the
    // interval of 60 seconds.
    writeText(plist, *PropertyList::xml({{"Label", "com.example.agent"},
                                         {"ProgramArguments", {"/bin/sh", "-c", "exit 0"}},
                                         {"StartInterval", 60},
                                         {"RunAtLoad", true}}));
    const std::string launchctl = "/bin/launchctl";
    EXPECT_NE(machine.run(launchctl, {"print", "gui/0/com.example.agent"}).code, 0);
    EXPECT_EQ(machine.run(launchctl, {"bootstrap", "gui/0", plist}).code, 0);
    auto again = machine.run(launchctl, {"bootstrap", "gui/0", plist});
    // Loading a label that is already loaded gives 5, the same status as for the malformed plist
    // at the end.
    EXPECT_EQ(again.code, 5);
    auto printed = machine.run(launchctl, {"print", "gui/0/com.example.agent"});
    EXPECT_EQ(printed.code, 0);
    EXPECT_NE(printed.out.find("com.example.agent"), std::string::npos);

    // A single pass of the emulated launchd prints 1, in line with the job's own count of runs
    // below.
    EXPECT_EQ(machine.control({"launchd", "--once"}).out, "1\n");
    EXPECT_EQ(LaunchJobs::find(machine.state(), "gui/0/com.example.agent")->runs, 1);

    EXPECT_EQ(machine.run(launchctl, {"bootout", "gui/0/com.example.agent"}).code, 0);
    // The first bootout removed the job, so the second finds none and returns 3.
    EXPECT_EQ(machine.run(launchctl, {"bootout", "gui/0/com.example.agent"}).code, 3);
    EXPECT_NE(machine.run(launchctl, {"print", "gui/0/com.example.agent"}).code, 0);

    // A key without a value is not a valid dictionary. The agent was unloaded before, so this
    // failure cannot come from a label that is already in use.
    writeText(plist, "<plist><dict><key>Label</key></dict></plist>");
    EXPECT_EQ(machine.run(launchctl, {"bootstrap", "gui/0", plist}).code, 5);
}

TEST_F(StandIns, CaffeinateHoldsItsAssertionsWhileItRuns)
{
    ChildProcess watched;
    // -d and -i ask for one assertion each, and -w ties their life to the watched process. The
    // tool is started by its full path as a direct child, so its pid is known and can be looked up
    // among the assertions.
    ChildProcess caffeinate({machine.path("/usr/bin/caffeinate"), "-d", "-i", "-w", std::to_string(watched.pid())});
    const std::string pid = std::to_string(caffeinate.pid());
    // The child takes a moment to register its assertions. They are filed under the pid as text,
    // hence the string.
    ASSERT_TRUE(eventually([&] { return Assertions::byProcess(machine.state()).contains(pid); }));
    const Json held = Assertions::byProcess(machine.state())[pid];
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]["AssertType"], "PreventUserIdleDisplaySleep");
    EXPECT_EQ(held[1]["AssertType"], "PreventUserIdleSystemSleep");
    EXPECT_EQ(held[0]["Process Name"], "caffeinate");
    EXPECT_EQ(Procs::path(caffeinate.pid()), machine.path("/usr/bin/caffeinate")) << "the tool's own path";

    watched.kill();
    // An ended child remains as a zombie, state Z, until its parent collects it, so this shows
    // that caffeinate left by itself once the watched process was gone. Its assertions must be
    // gone by then as well.
    EXPECT_TRUE(eventually([&] { return caffeinate.state() == "Z"; }));
    EXPECT_EQ(machine.state().json()["assertions"], Json::object());
}

TEST_F(StandIns, CaffeinateRunsAUtilityAndDeclaresUserActivity)
{
    // The displays are put to sleep first, so that the activity declared by -u has something to
    // wake. The utility's exit status, 6, is passed on as caffeinate's own.
    machine.run("/usr/bin/pmset", {"displaysleepnow"});
    auto result = machine.run("/usr/bin/caffeinate", {"-u", "/bin/sh", "-c", "exit 6"});
    EXPECT_EQ(result.code, 6);
    EXPECT_FALSE(machine.state().displaysAsleep());
    EXPECT_EQ(machine.state().json()["assertions"], Json::object());
}

TEST_F(StandIns, SimctlShutsDownBootedDevices)
{
    ASSERT_EQ(machine.control({"simulator", "boot", "iPhone"}).code, 0);
    auto devices = Simulators::list(machine.state());
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_TRUE(devices[0].booted);
    // A booted device is backed by a live process, so both its name and its path can be checked
    // through the process table.
    EXPECT_EQ(Procs::info(devices[0].pid)->name, "launchd_sim");
    EXPECT_EQ(Procs::path(devices[0].pid), machine.path(Simulators::launchdSimPath));

    EXPECT_EQ(machine.run("/usr/bin/xcrun", {"simctl", "shutdown", "all"}).code, 0);
    EXPECT_FALSE(Simulators::list(machine.state())[0].booted);
    // The pid is compared together with the start time, so another process that gets the same pid
    // is not taken for the device. The process may end a little after the command returns, hence
    // the polling.
    EXPECT_TRUE(eventually([&] { return !Procs::isSame(devices[0].pid, devices[0].pidStart); }));
    // Shutting down a device that is already down gives 149, which is how a caller can tell it
    // from a success. Asking xcrun for a tool it does not offer gives 72.
    EXPECT_EQ(machine.run("/usr/bin/xcrun", {"simctl", "shutdown", "iPhone"}).code, 149);
    EXPECT_EQ(machine.run("/usr/bin/xcrun", {"swift"}).code, 72);
}

TEST_F(StandIns, OpenStartsTheBundleWithThatIdentifier)
{
    const std::string app = machine.root() + "/app.sh";
    // The script writes the root it was given into a file below that root. The file thus proves
    // both that open started the app and that the right root reached it.
    writeText(app, "#!/bin/sh\necho \"$QUORVELLO_ROOT\" > \"$QUORVELLO_ROOT/started\"\n", std::filesystem::perms(0755));
    auto installed = machine.control({"app", app, "com.example.App", "Example"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_EQ(installed.out, machine.path("/Applications/Example.app") + "\n");

    // The test's own environment no longer names a root, so the value the script sees has to be
    // supplied on the way to it.
    ScopedEnv none("QUORVELLO_ROOT", std::nullopt);
    EXPECT_EQ(machine.run("/usr/bin/open", {"-g", "-b", "com.example.App"}).code, 0);
    EXPECT_TRUE(eventually([&] { return readText(machine.root() + "/started") == machine.root() + "\n"; }));
    auto unknown = machine.run("/usr/bin/open", {"-g", "-b", "com.example.Other"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "Unable to find application with identifier com.example.Other\n");
}

TEST_F(StandIns, OpenLeavesARunningApplicationAlone)
{
    const std::string app = machine.root() + "/app.sh";
    writeText(app, "#!/bin/sh\n", std::filesystem::perms(0755));
    ASSERT_EQ(machine.control({"app", app, "com.example.App", "Example"}).code, 0);
    // Without its executable the bundle cannot start: open fails exactly when it tries.
    std::filesystem::remove(machine.path("/Applications/Example.app/Contents/MacOS/Example"));
    EXPECT_EQ(machine.run("/usr/bin/open", {"-g", "-b", "com.example.App"}).code, 1);

    // This test process poses as the running app. The executable is still missing, so a start
    // would fail as it did above, and the success shows that open did not try one.
    ASSERT_TRUE(RunningApps::registerSelf("com.example.App", machine.path("/Applications/Example.app")));
    EXPECT_EQ(machine.run("/usr/bin/open", {"-g", "-b", "com.example.App"}).code, 0);
}

// Ends the apps that the machine started for the test, which are not its children.
struct Launched {
    std::vector<pid_t> pids;
    // Runs on each way out of the test, also when an ASSERT returns early, so the idle programs do
    // not outlive it.
    ~Launched()
    {
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
    }
};

TEST_F(StandIns, OpenAndLaunchRecordTheAppsAsTheirInfoPlistsSay)
{
    using Policy = RunningApps::ActivationPolicy;
    // The last fields hold what must be found: the name shown, the policy and the version. The
    // version defaults to this build's, so only the case that sets another has to name it.
    struct Case {
        std::string name;
        std::vector<std::string> options;
        bool byOpen;
        std::string shown;
        Policy policy;
        std::string version = QUORVELLO_VERSION;
    };
    // Without options an app shows its own name and is regular. --ui-element makes it an
    // accessory, and --background-only on top of that makes it prohibited. Two cases start through
    // open and two through the control tool, so both ways of starting must record the same things.
    const Case cases[] = {
        {"Plain", {}, true, "Plain", Policy::regular},
        {"Shown", {"--display-name", "Shown Name", "--version", "2.3.1"}, true, "Shown Name", Policy::regular, "2.3.1"},
        {"Element", {"--ui-element"}, false, "Element", Policy::accessory},
        {"Background", {"--ui-element", "--background-only"}, false, "Background", Policy::prohibited},
    };
    Launched launched;
    for (const Case& c : cases) {
        const std::string id = "com.example." + c.name;
        std::vector<std::string> install = {"app", testing::idleProgram(), id, c.name};
        install.insert(install.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(machine.control(install).code, 0) << c.name;
        const std::string bundle = machine.path("/Applications/" + c.name + ".app");
        EXPECT_EQ(AppBundle::info(bundle).shortVersion, c.version) << "this build's version unless told another";
        if (c.byOpen) {
            ASSERT_EQ(machine.run("/usr/bin/open", {"-b", id}).code, 0) << c.name;
        } else {
            const auto started = machine.control({"launch", bundle});
            ASSERT_EQ(started.code, 0) << started.out;
        }
        const auto apps = Applications::running(machine.state());
        ASSERT_FALSE(apps.empty()) << c.name;
        // Relies on the newest app being last in the list, so this is the one just started.
        const RunningApps::App& app = apps.back();
        // Noted before the next case begins, since an ASSERT there may end the test and the
        // cleanup would otherwise miss this app.
        launched.pids.push_back(app.pid);
        EXPECT_EQ(app.bundleId, id);
        EXPECT_EQ(app.bundlePath, bundle);
        EXPECT_EQ(app.name, c.shown);
        EXPECT_EQ(app.policy, c.policy) << c.name;
        EXPECT_EQ(Procs::path(app.pid), bundle + "/Contents/MacOS/" + c.name);
    }
    ASSERT_EQ(machine.run("/usr/bin/open", {"-b", "com.example.Plain"}).code, 0);
    // All four apps from the cases are still running, so a second copy of Plain would make five.
    EXPECT_EQ(Applications::running(machine.state()).size(), 4u) << "open starts no second copy";

    ::kill(launched.pids[0], SIGKILL);
    // The test removes no record itself, so the count can only fall from 4 to 3 because the ended
    // process is no longer counted.
    EXPECT_TRUE(eventually([&] { return Applications::running(machine.state()).size() == 3; })) << "an ended app";
    // The machine's root is a directory that exists but is no app bundle, so launching it must
    // fail.
    EXPECT_EQ(machine.control({"launch", machine.root()}).code, 1) << "no bundle";
}

} // namespace
} // namespace quorvello
