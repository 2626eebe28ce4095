// Pausing and slowing real processes, children of the test that run copies of the idle program in app bundles, as
// procps' ps and util-linux's ionice see them, with the journal written before each change.
#include "OwnAppsTest.h"

#include "platform/StateFiles.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;

// A slow is made only where it can be undone, which root may always do.
bool maySlow()
{
    // Tests branch on this instead of skipping, so a run without root still checks that the slow
    // is refused.
    return ::geteuid() == 0;
}

// Runs a command and returns what it printed without the padding around it. For "  TS\n" the text
// begins at 2 and ends at 3, so two characters are taken. Blank output gives an empty string
// before the start position is used. A failed command marks the test as failed but does not end
// it.
std::string output(const std::vector<std::string>& argv)
{
    const auto result = testing::runProgram(argv);
    EXPECT_EQ(result.status, 0) << argv[0] << ": " << result.err;
    const auto end = result.out.find_last_not_of(" \n");
    const auto begin = result.out.find_first_not_of(' ');
    return end == std::string::npos ? "" : result.out.substr(begin, end + 1 - begin);
}

// ps's process state letters ("S", "T", with their flags) and scheduling class ("TS", "IDL").
std::string state(pid_t pid)
{
    // The equals sign with nothing after it leaves the column's header out, so the value is all
    // that is printed.
    return output({"/bin/ps", "-o", "stat=", "-p", std::to_string(pid)});
}
std::string schedulingClass(pid_t pid)
{
    return output({"/bin/ps", "-o", "cls=", "-p", std::to_string(pid)});
}
std::string ioClass(pid_t pid)
{
    return output({"/usr/bin/ionice", "-p", std::to_string(pid)});
}

// Adds the expected journal entries and the paths of the two state files to the fixture. The tests
// compare what the engine holds in memory, what it wrote to disk and what the system reports of
// the process.
struct PausesTest : testing::OwnAppsTest {
    static Touched entryFor(pid_t pid, bool paused)
    {
        // Start time and path are read from the live process, so this must be called while it
        // exists; value() throws otherwise. The start time tells the process from a later one with
        // the same pid.
        return {pid, Procs::startTime(pid).value(), Procs::path(pid).value(), paused};
    }
    // A journal that gives no value reads as an empty list. Where the file itself must be gone,
    // the tests check for it separately.
    static std::vector<Touched> journal() { return Journal::load().value_or(std::vector<Touched>{}); }
    static fs::path resumePids() { return StateFiles::file("resume-pids"); }
    static fs::path touchedJson() { return StateFiles::file("touched.json"); }
};

TEST_F(PausesTest, APausedAndASlowedAppShowSoUntilTheyArePutBackAndTheirRecordsGo)
{
    const pid_t mail = launch("Mail", "com.example.mail").pid();
    const pid_t docker = launch("Docker", "com.docker.docker").pid();
    // What the watchdog's list held when the process was last looked at, right before it was stopped.
    std::string listedBeforeTheStop;
    own.onInfo = [&](const ProcessTable::Info& info) {
        if (info.pid == mail)
            listedBeforeTheStop = testing::readText(resumePids());
    };
    engine->applyClosedTargets(Preset::longest, {});
    // Later looks at the process could overwrite the captured text, and the hook refers to locals
    // that end before the fixture does.
    own.onInfo = nullptr;

    EXPECT_EQ(listedBeforeTheStop, std::to_string(mail) + "\t" + *Procs::path(mail) + "\n");
    EXPECT_TRUE(eventually([&] { return state(mail).starts_with("T"); })) << state(mail);
    // Targets are what the rules ask for, so Docker is listed as slowed even without root. The
    // touched list holds the changes really made.
    EXPECT_EQ(engine->targeted.get(), (std::map<std::string, AppRule>{{bundleOf("Mail"), AppRule::pause},
                                                                        {bundleOf("Docker"), AppRule::slow}}));
    std::vector<Touched> recorded = {entryFor(mail, true)};
    if (maySlow()) {
        recorded.push_back(entryFor(docker, false));
        EXPECT_EQ(schedulingClass(docker), "IDL");
        EXPECT_EQ(ioClass(docker), "idle");
    } else {
        EXPECT_EQ(schedulingClass(docker), "TS") << "a slow that cannot be undone is not made";
    }
    // The engine's list is in pid order, and launch order need not be, since pids can wrap around.
    std::ranges::sort(recorded, {}, &Touched::pid);
    EXPECT_EQ(engine->touched.get(), recorded);
    EXPECT_EQ(journal(), recorded);

    engine->restoreApps();
    EXPECT_TRUE(children[0]->resumes());
    EXPECT_EQ(schedulingClass(docker), "TS");
    EXPECT_TRUE(ioClass(docker).starts_with("none")) << ioClass(docker);
    EXPECT_TRUE(engine->touched->empty());
    EXPECT_TRUE(engine->targeted->empty());
    EXPECT_FALSE(fs::exists(resumePids()));
    EXPECT_FALSE(fs::exists(touchedJson()));
}

TEST_F(PausesTest, NothingChangesThatCannotBeRecordedFirst)
{
    // This makes touched.json a folder with something in it, so the journal cannot be written
    // under that name and the pause is given up before any signal.
    testing::writeText(touchedJson() / "blocker", "");
    launch("Mail", "com.example.mail");
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_FALSE(children[0]->stopSent());
    EXPECT_TRUE(engine->touched->empty());
}

TEST_F(PausesTest, AProcessWhoseStartTimeChangedBeforeTheSignalGetsNone)
{
    const pid_t mail = launch("Mail", "com.example.mail").pid();
    // Once its record is written, the pid reads as another process's.
    own.onInfo = [&](ProcessTable::Info& info) {
        // Waiting for the file lets the engine plan and record with the true start time. The next
        // look then differs from the record, as it would if the pid had been reused.
        if (info.pid == mail && fs::exists(resumePids()))
            ++info.start;
    };
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_FALSE(children[0]->stopSent());
    EXPECT_TRUE(engine->touched->empty());
    EXPECT_TRUE(journal().empty());
    EXPECT_FALSE(fs::exists(resumePids())) << "the record is taken back";
}

TEST_F(PausesTest, APauseBecomesASlowInOneCall)
{
    const pid_t mail = launch("Mail", "com.example.mail").pid();
    engine->applyClosedTargets(Preset::longest, {});
    ASSERT_EQ(journal(), std::vector<Touched>{entryFor(mail, true)});

    engine->setRule(AppRule::slow, "com.example.mail");
    EXPECT_EQ(engine->config->appRules.at("com.example.mail"), AppRule::slow);
    // The second call has to lift the pause before it slows the app, as a stopped process would
    // otherwise stay stopped under its new rule.
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_TRUE(children[0]->resumes());
    // The list of pids to resume covers paused processes, so it goes even when the journal keeps
    // an entry for the slow.
    EXPECT_FALSE(fs::exists(resumePids()));
    if (maySlow()) {
        EXPECT_EQ(schedulingClass(mail), "IDL");
        EXPECT_EQ(journal(), std::vector<Touched>{entryFor(mail, false)});
    } else {
        // Without root the pause is still lifted and no slow follows, which leaves nothing to
        // record.
        EXPECT_TRUE(journal().empty());
    }
}

TEST_F(PausesTest, AnAppStoppedBySomeoneElseIsLeftToThem)
{
    const pid_t mail = launch("Mail", "com.example.mail").pid();
    // The stop comes from outside the engine and before its first look, so the app is already
    // stopped when the rules are applied.
    children[0]->stop();
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_EQ(engine->targeted.get(), (std::map<std::string, AppRule>{{bundleOf("Mail"), AppRule::pause}}));
    EXPECT_TRUE(engine->touched->empty()) << "putting it back would resume it";
    EXPECT_FALSE(fs::exists(resumePids()));
    // With no entry for the app there is nothing to put back, so it must still be stopped
    // afterwards.
    engine->restoreApps();
    EXPECT_TRUE(state(mail).starts_with("T")) << state(mail);
}

} // namespace
} // namespace quorvello
