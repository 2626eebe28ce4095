// Pausing and slowing real processes, children of the test that run copies of the idle program in app bundles, as
// procps' ps and util-linux's ionice see them, with the journal written before each change.
#include "engine/EngineTest.h"

#include "platform/Procs.h"
#include "platform/StateFiles.h"
#include "support/Bundles.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/OwnProcesses.h"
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
    return ::geteuid() == 0;
}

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

struct PausesTest : testing::EngineTest {
    testing::TempDir applications{"quorvello-applications"};
    testing::OwnProcesses own;
    FakeRunningApps running;
    FakePowerAssertions assertions;
    ScopedHost processes{{.processes = &own, .runningApps = &running, .powerAssertions = &assertions}};
    std::shared_ptr<Engine> engine = deciding();
    std::vector<std::unique_ptr<ChildProcess>> children;

    std::string bundleOf(const std::string& name) const { return (applications / (name + ".app")).string(); }
    // Starts a copy of the idle program as the app `name` with this bundle identifier, running as a regular app.
    pid_t launch(const std::string& name, const std::string& bundleId)
    {
        const auto executable = testing::copyExecutable(bundleOf(name), testing::idleProgram(), name);
        children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{executable.string()}));
        const pid_t pid = children.back()->pid();
        own.mine.push_back(pid);
        RunningApps::App app;
        app.pid = pid;
        app.start = Procs::startTime(pid).value();
        app.bundleId = bundleId;
        app.bundlePath = bundleOf(name);
        app.name = name;
        running.apps.push_back(std::move(app));
        return pid;
    }
    static Touched entryFor(pid_t pid, bool paused)
    {
        return {pid, Procs::startTime(pid).value(), Procs::path(pid).value(), paused};
    }
    static std::vector<Touched> journal() { return Journal::load().value_or(std::vector<Touched>{}); }
    static fs::path resumePids() { return StateFiles::file("resume-pids"); }
    static fs::path touchedJson() { return StateFiles::file("touched.json"); }
};

TEST_F(PausesTest, APausedAndASlowedAppShowSoUntilTheyArePutBackAndTheirRecordsGo)
{
    const pid_t mail = launch("Mail", "com.example.mail");
    const pid_t docker = launch("Docker", "com.docker.docker");
    engine->applyClosedTargets(Preset::longest, {});

    EXPECT_EQ(testing::readText(resumePids()), std::to_string(mail) + "\t" + *Procs::path(mail) + "\n");
    EXPECT_TRUE(eventually([&] { return state(mail).starts_with("T"); })) << state(mail);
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
    testing::writeText(touchedJson() / "blocker", "");
    launch("Mail", "com.example.mail");
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_FALSE(children[0]->stopSent());
    EXPECT_TRUE(engine->touched->empty());
}

TEST_F(PausesTest, AProcessWhoseStartTimeChangedBeforeTheSignalGetsNone)
{
    const pid_t mail = launch("Mail", "com.example.mail");
    // Once its record is written, the pid reads as another process's.
    own.onInfo = [&](ProcessTable::Info& info) {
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
    const pid_t mail = launch("Mail", "com.example.mail");
    engine->applyClosedTargets(Preset::longest, {});
    ASSERT_EQ(journal(), std::vector<Touched>{entryFor(mail, true)});

    engine->setRule(AppRule::slow, "com.example.mail");
    EXPECT_EQ(engine->config->appRules.at("com.example.mail"), AppRule::slow);
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_TRUE(children[0]->resumes());
    EXPECT_FALSE(fs::exists(resumePids()));
    if (maySlow()) {
        EXPECT_EQ(schedulingClass(mail), "IDL");
        EXPECT_EQ(journal(), std::vector<Touched>{entryFor(mail, false)});
    } else {
        EXPECT_TRUE(journal().empty());
    }
}

TEST_F(PausesTest, AnAppStoppedBySomeoneElseIsLeftToThem)
{
    const pid_t mail = launch("Mail", "com.example.mail");
    children[0]->stop();
    engine->applyClosedTargets(Preset::longest, {});
    EXPECT_EQ(engine->targeted.get(), (std::map<std::string, AppRule>{{bundleOf("Mail"), AppRule::pause}}));
    EXPECT_TRUE(engine->touched->empty()) << "putting it back would resume it";
    EXPECT_FALSE(fs::exists(resumePids()));
    engine->restoreApps();
    EXPECT_TRUE(state(mail).starts_with("T")) << state(mail);
}

} // namespace
} // namespace quorvello
