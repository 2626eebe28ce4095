// The machine's Shortcuts: what the app's host service registers and serves, and the control tool that lists the
// actions and runs one through the app.
#include "commands/QuorvelloShortcuts.h"
#include "core/PollLoop.h"
#include "host/Fakes.h"
#include "host/ProcFs.h"
#include "hostlinux/LinuxServices.h"
#include "machine/MachineShortcuts.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::machineExecutable;
using testing::ProgramResult;
using testing::TempMachine;

// The app's actions registered by the Linux service of a process that runs from an installed bundle.
struct ShortcutsTest : ::testing::Test {
    TempMachine machine;
    FakeMainBundle bundle;
    // Takes the address of the bundle, so it is declared after it and before the service.
    // Destruction then goes in reverse: service, host, bundle.
    ScopedHost host{{.mainBundle = &bundle}};
    LinuxShortcuts shortcuts;
    PollLoop loop;

    // Installs /bin/true as the app and points the fake bundle at the executable's path inside the
    // machine, which has to be set before the actions are registered. If registering fails, the
    // output of the install is shown with it.
    ShortcutsTest()
    {
        const auto installed = machine.control({"app", "/bin/true", "com.zelmorand.Quorvello", "Quorvello"});
        bundle.executable = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
        EXPECT_TRUE(shortcuts.registerActions(QuorvelloShortcuts::catalog())) << installed.out;
    }

    // `quorvello-machine shortcuts <args>`, run while the loop serves.
    ProgramResult runServed(const std::vector<std::string>& args)
    {
        ProgramResult result;
        // The tool waits for an answer that only the loop on this thread can give, so it needs a
        // thread of its own. It quits the loop after the program has ended, and the join makes
        // sure the result is complete before it is returned.
        std::thread tool([&] {
            std::vector<std::string> argv = {machineExecutable(), "shortcuts"};
            argv.insert(argv.end(), args.begin(), args.end());
            result = testing::runProgram(argv);
            loop.quit();
        });
        loop.run();
        tool.join();
        return result;
    }
    // Reads the raw state for runs that were handed over and not yet removed. A state without a
    // shortcuts section, or a section without a runs list, counts as having none.
    bool runsLeft() const
    {
        const Json state = machine.state().json();
        return state.contains("shortcuts") && !state["shortcuts"].value("runs", Json::array()).empty();
    }
};

// The action line keeps its ${minutes} placeholder, while the phrases already carry the app's
// name. An action without parameters ends after its identifier.
TEST_F(ShortcutsTest, TheRegisteredActionsAreListedWithThePhrasesFilledIn)
{
    const auto listed = machine.control({"shortcuts"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out,
              "com.zelmorand.Quorvello: Quorvello\n"
              "  action \"Keep Mac Awake\" (KeepAwakeIntent): \"Keep Mac awake for ${minutes} minutes\"; minutes "
              "\"Minutes\": whole number from 1 to 1440, default 60, stepper\n"
              "  action \"Let Mac Sleep\" (LetSleepIntent)\n"
              "  action \"Get Quorvello Status\" (StatusIntent)\n"
              "  phrase \"Keep my Mac awake with Quorvello\" (KeepAwakeIntent): short title \"Keep Awake\", image "
              "\"laptopcomputer\"\n"
              "  phrase \"Let my Mac sleep with Quorvello\" (LetSleepIntent): short title \"Let Sleep\", image "
              "\"moon\"\n"
              "  phrase \"Quorvello status\" (StatusIntent): short title \"Status\", image \"battery.75percent\"\n");
    EXPECT_EQ(MachineShortcuts::apps(machine.state()).at(0).catalog, QuorvelloShortcuts::catalog())
        << "read back as registered";
}

TEST_F(ShortcutsTest, BadRunsAreRefusedAndNothingIsHandedOver)
{
    // Titles are matched with their case, so "keep mac awake" finds nothing. For the range 1 to
    // 1440, the values 0 and 1441 lie just outside; the others are a negative number, a fraction
    // and twenty digits, which is more than 64 bits can hold.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"run", "Keep Mac Asleep"}, "no action or phrase \"Keep Mac Asleep\""},
        {{"run", "keep mac awake"}, "no action or phrase \"keep mac awake\""},
        {{"run", "Keep Mac Awake", "0"}, "Minutes must be a whole number from 1 to 1440"},
        {{"run", "Keep Mac Awake", "1441"}, "Minutes must be a whole number from 1 to 1440"},
        {{"run", "Keep Mac Awake", "-5"}, "Minutes must be a whole number from 1 to 1440"},
        {{"run", "Keep Mac Awake", "1.5"}, "Minutes must be a whole number from 1 to 1440"},
        {{"run", "Keep my Mac awake with Quorvello", "99999999999999999999"},
         "Minutes must be a whole number from 1 to 1440"},
        {{"run", "Let Mac Sleep", "5"}, "\"Let Mac Sleep\" takes no parameter"},
    };
    const auto served = shortcuts.serve(loop, [](const Shortcuts::Run&) -> std::optional<Shortcuts::Answer> {
        ADD_FAILURE() << "a refused run reaches the app";
        return std::nullopt;
    });
    for (const auto& c : cases) {
        std::vector<std::string> args = {"shortcuts"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto refused = machine.control(args);
        // Status 2 marks a request refused before it is handed over; a run that is handed over and
        // gets no answer ends with 1, as a later test shows.
        EXPECT_EQ(refused.code, 2) << c.said;
        EXPECT_EQ(refused.out, "quorvello-machine: " + c.said + "\n");
        // The loop is not run during these calls, so a run wrongly handed over would show up here
        // in the state.
        EXPECT_FALSE(runsLeft()) << c.said;
    }
}

TEST_F(ShortcutsTest, TheServingProcessAnswersEachRunOnce)
{
    std::vector<Json> performed;
    const auto served = shortcuts.serve(loop, [&](const Shortcuts::Run& run) -> std::optional<Shortcuts::Answer> {
        // Each run is noted before it is answered, so the comparison at the end catches a repeated
        // run as well as a lost or reordered one.
        performed.push_back({{"action", run.action}, {"parameters", run.parameters}});
        // Only this action returns a second field, which the tool prints as an extra "value:"
        // line. With nullopt the output is the first text alone.
        if (run.action == "StatusIntent")
            return Shortcuts::Answer{"All quiet", "All quiet"};
        return Shortcuts::Answer{"Held", std::nullopt};
    });
    ASSERT_TRUE(served);
    EXPECT_TRUE(MachineShortcuts::served(machine.state(), "com.zelmorand.Quorvello"));

    // A phrase given without a number falls back to the default, so 60 minutes reach the app. The
    // run by title passes 1440, the highest number allowed.
    const auto byPhrase = runServed({"run", "Keep my Mac awake with Quorvello"});
    EXPECT_EQ(byPhrase.status, 0) << byPhrase.err;
    EXPECT_EQ(byPhrase.out, "Held\n");
    const auto byTitle = runServed({"run", "Keep Mac Awake", "1440"});
    EXPECT_EQ(byTitle.out, "Held\n");
    const auto status = runServed({"run", "Quorvello status"});
    EXPECT_EQ(status.out, "All quiet\nvalue: All quiet\n");
    EXPECT_EQ(performed, (std::vector<Json>{
                             {{"action", "KeepAwakeIntent"}, {"parameters", {{"minutes", 60}}}},
                             {{"action", "KeepAwakeIntent"}, {"parameters", {{"minutes", 1440}}}},
                             {{"action", "StatusIntent"}, {"parameters", Json::object()}},
                         }));
    EXPECT_FALSE(runsLeft()) << "an answered run is removed";
}

TEST_F(ShortcutsTest, ARunNobodyAnswersEndsWithinItsBoundAndIsWithdrawn)
{
    // A process recorded as serving that never takes its runs.
    ChildProcess silent;
    // The server is recorded by pid and start time together, so the record fits this one process
    // and not a later one that gets the same pid.
    ASSERT_TRUE(machine.machine().update([&](MachineState& state) {
        MachineShortcuts::serve(state, "com.zelmorand.Quorvello", {silent.pid(), *ProcFs::startTime(silent.pid())});
    }));
    // The short wait keeps the test brief. Since the recorded server never touches its runs, it is
    // the tool that has to take its own run out of the state when it gives up.
    const auto unanswered = machine.control({"shortcuts", "run", "Let Mac Sleep", "--wait", "1"});
    EXPECT_EQ(unanswered.code, 1);
    EXPECT_EQ(unanswered.out, "quorvello-machine: Quorvello didn't answer\n");
    EXPECT_FALSE(runsLeft());

    // With nobody serving the app is opened, and one that is not installed cannot be.
    silent.kill();
    // The test doesn't edit the record after the kill, so the answer has to come from whether the
    // recorded process still lives.
    EXPECT_FALSE(MachineShortcuts::served(machine.state(), "com.zelmorand.Quorvello")) << "the server has ended";
    std::filesystem::remove_all(machine.path("/Applications/Quorvello.app"));
    const auto notOpened = machine.control({"shortcuts", "run", "Let Mac Sleep"});
    EXPECT_EQ(notOpened.code, 1);
    EXPECT_EQ(notOpened.out, "Unable to find application with identifier com.zelmorand.Quorvello\n"
                             "quorvello-machine: cannot open com.zelmorand.Quorvello\n");
    EXPECT_FALSE(runsLeft());
    // The app's heading is 35 characters long with its line break, so this prefix checks it
    // without repeating the whole listing.
    EXPECT_EQ(machine.control({"shortcuts"}).out.substr(0, 35), "com.zelmorand.Quorvello: Quorvello\n")
        << "the actions stay listed";
}

TEST_F(ShortcutsTest, ARunWhoseCallerHasEndedIsNotPerformed)
{
    ChildProcess caller;
    // Puts the run into the state directly, in the name of a process that is then killed. The kill
    // has to come before serving starts, so that the run is already abandoned when the server
    // first sees it.
    ASSERT_TRUE(machine.machine().update([&](MachineState& state) {
        MachineShortcuts::hand(state, {"LetSleepIntent", Json::object()}, "com.zelmorand.Quorvello",
                               {caller.pid(), *ProcFs::startTime(caller.pid())});
    }));
    caller.kill();
    int performed = 0;
    const auto served = shortcuts.serve(loop, [&](const Shortcuts::Run&) -> std::optional<Shortcuts::Answer> {
        ++performed;
        return Shortcuts::Answer{"Done", std::nullopt};
    });
    // A run handed over afterwards is performed, and the one before it is not.
    const auto after = runServed({"run", "Let Mac Sleep"});
    EXPECT_EQ(after.out, "Done\n");
    // The loop runs until the second tool has its answer, which gives the server the chance to
    // take the older run too. A count of 2 would mean that it did.
    EXPECT_EQ(performed, 1);
}

} // namespace
} // namespace quorvello
