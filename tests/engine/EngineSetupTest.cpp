/*
 * Drives an engine through setup, watchdog checks, removal and the start that follows an
 * unfinished removal, on an emulated machine. The tests compare what the engine reports with what
 * the machine and the files on disk show, so a flag that is merely set does not pass for a change
 * that was made. A test first prepares the rule, the watchdog, the link or the saved records,
 * picks how the administrator prompt answers, and then calls the engine. Background checks hand
 * their results back through the loop, so a test has to let the loop run before it looks at them.
 */
#include "engine/EngineTest.h"

#include "hostlinux/LinuxServices.h"

#include "agents/AgentConnect.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeHooks.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "machine/LaunchJobs.h"
#include "platform/Journal.h"
#include "platform/Procs.h"
#include "platform/Registry.h"
#include "platform/RemovalRecord.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "support/AgentHome.h"
#include "support/ChildProcess.h"
#include "support/TempMachine.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ScopedEnv;
using testing::EngineTest;
using testing::TempMachine;
using testing::withMode;
using testing::writeText;

using namespace std::chrono_literals;

// Compared as a whole with setupError, so a change of wording in the engine has to be made here
// too.
const std::string moveText = "Move Quorvello to your Applications folder first, then open it from there.";
const std::string watchdogWarning = "The safety watchdog isn't running, so a crash wouldn't be cleaned up "
                                    "automatically. Run Set Up again in Settings › General.";

// Engines on an emulated machine, run from its /Applications unless a test moves the app.
class EngineSetup : public EngineTest {
protected:
    // The host keeps a pointer to the bundle, so a test can assign another executable later and
    // the engine sees the new place without a new host.
    EngineSetup() { bundle.executable = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello"); }

    // A failed ASSERT_EQ returns from this helper and marks the test failed, but the test's body
    // goes on. The macro also requires the helper to return void.
    void control(const std::vector<std::string>& args) const { ASSERT_EQ(machine.control(args).code, 0); }
    // The person picks `mode`, keeping the other settings.
    static void pickMode(Engine& engine, Mode mode)
    {
        // Works on a copy of the current settings, because apply takes a whole Config: one built
        // from scratch would reset the fields that the test did not mean to touch.
        Config config = engine.config.get();
        config.mode = mode;
        engine.apply(config, true);
    }
    // The complete rule, installed by hand.
    void installRule() const { machine.installRule(Setup::sudoersText(Setup::ruleUser())); }
    // Asks the machine's own list of jobs, not the engine, so the answer is independent of what
    // the engine believes about its watchdog.
    bool agentLoaded() const { return LaunchJobs::find(machine.state(), Setup::watchdogService()).has_value(); }
    void unloadAgent() const
    {
        // Takes the job away but leaves the script and the plist on disk. That is the state a
        // repair starts from: installed, yet not running.
        ASSERT_EQ(machine.run("/bin/launchctl", {"bootout", Setup::watchdogService()}).code, 0);
    }
    void forgetWatchdog() const
    {
        // The exit code is not checked, because the job may never have been loaded, as after a
        // refused setup. fs::remove likewise reports a missing file by returning false, not by
        // failing.
        machine.run("/bin/launchctl", {"bootout", Setup::watchdogService()});
        fs::remove(Setup::watchdogScriptFile());
        fs::remove(Setup::watchdogPlist());
    }
    bool exists(const std::string& systemPath) const
    {
        // Looks at the entry itself without following it: a symbolic link whose target is absent
        // still counts as existing. With fs::exists on the path alone, a dangling command line
        // link would look removed.
        return fs::exists(fs::symlink_status(machine.path(systemPath)));
    }
    // Waits for the engine to take in the result of its background check.
    bool settles(const std::function<bool()>& done) { return loop.waitFor(done, 5s); }

    // The order of these members matters. The scoped host points at the power management and the
    // bundle, so it is declared last: it is built after them and destroyed before them.
    TempMachine machine;
    FakeMainBundle bundle;
    LinuxPowerManagement machinePower;
    ScopedHost onMachine{{.powerManagement = &machinePower, .mainBundle = &bundle}};
};

// The rule is already in place and a prompt would fail, so the accepted places must get through
// setup without asking. The refused ones must stop before they install a watchdog.
TEST_F(EngineSetup, RunsOnlyFromAnApplicationsFolder)
{
    installRule();
    control({"prompt", "fail"});
    struct Case {
        std::string executable;
        bool runs;
    };
    // The second row lies below /Applications and is still refused, so a check of the path's
    // beginning would not be enough. The third shows that the Applications folder in the person's
    // home counts as well.
    const Case cases[] = {
        {(home.path() / "Downloads/Quorvello.app/Contents/MacOS/Quorvello").string(), false},
        {machine.path("/Applications/AppTranslocation/X/Quorvello.app/Contents/MacOS/Quorvello"), false},
        {(home.path() / "Applications/Quorvello.app/Contents/MacOS/Quorvello").string(), true},
        {machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello"), true},
    };
    for (const auto& c : cases) {
        bundle.executable = c.executable;
        auto engine = deciding();
        // Planted so that its clearing can be seen. runSetup drops an old hold failure in the
        // refused rows too, not just where setup succeeds.
        engine->holdFailure = Engine::HoldFailure{now(), "refused", "macOS wouldn't switch sleep off"};
        engine->runSetup();
        EXPECT_EQ(engine->setupError.get(), c.runs ? std::nullopt : std::optional(moveText)) << c.executable;
        EXPECT_EQ(Setup::watchdogReady(), c.runs) << c.executable;
        EXPECT_TRUE(engine->setupReady.get()) << "left as it was, or probed ready";
        EXPECT_EQ(engine->holdFailure.get(), std::nullopt);
        // Without this, the watchdog installed by the third row would still be there for the
        // fourth, which would then pass even if its own setup had installed nothing.
        forgetWatchdog();
    }
}

TEST_F(EngineSetup, ASecondSetupAsksForNoPasswordAndDecides)
{
    installRule();
    // Turns any prompt into an error: had setup asked for the password despite the installed rule,
    // setupError would not be empty below.
    control({"prompt", "fail"});
    auto engine = start(true);
    EXPECT_FALSE(engine->setupReady.get()) << "no watchdog yet";
    engine->config = withMode(Mode::on);
    // A leftover from an earlier attempt, which a successful setup has to clear.
    engine->setupError = "Setup cancelled.";

    engine->runSetup();
    EXPECT_EQ(engine->setupError.get(), std::nullopt);
    EXPECT_TRUE(engine->setupReady.get());
    EXPECT_TRUE(engine->wakeReady.get());
    EXPECT_TRUE(agentLoaded());
    EXPECT_TRUE(engine->holding.get()) << "evaluated";
}

// No rule is installed here, so setup needs the prompt. The watchdog is installed before the
// question is asked and stays after a cancel, while the rule is not written and both ready flags
// remain false.
TEST_F(EngineSetup, ACancelledPromptIsTheSetupError)
{
    control({"prompt", "cancel"});
    auto engine = start(true);
    engine->runSetup();
    EXPECT_EQ(engine->setupError.get(), "Setup cancelled.");
    EXPECT_FALSE(engine->setupReady.get());
    EXPECT_FALSE(engine->wakeReady.get());
    EXPECT_TRUE(agentLoaded()) << "the watchdog comes first";
    EXPECT_FALSE(exists("/private/etc/sudoers.d/quorvello"));
}

// Starts with neither rule nor link and leaves the prompt at its default answer, so one call has
// to install the rule, the watchdog and the command line link.
TEST_F(EngineSetup, AFirstSetupInstallsTheRuleThroughThePrompt)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "installs a file owned by root";
    auto engine = start(true);
    engine->runSetup();
    EXPECT_EQ(engine->setupError.get(), std::nullopt);
    EXPECT_TRUE(engine->setupReady.get());
    EXPECT_TRUE(engine->wakeReady.get());
    EXPECT_TRUE(Setup::cliInstalled());
}

TEST_F(EngineSetup, AfterSetupAlwaysSwitchesTheMachinesSleepOffWithinATickAndOffGivesItBack)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "installs a file owned by root";
    auto engine = start(false);
    engine->runSetup();
    ASSERT_TRUE(engine->setupReady.get());
    // Shows that setup by itself leaves sleep alone, so the change seen below comes from the mode.
    EXPECT_FALSE(Registry::sleepDisabled());

    pickMode(*engine, Mode::on);
    // Virtual time, so the test does not really wait. Both the engine's flag and the registry are
    // checked afterwards, since the first is the engine's view and the second is the machine's.
    loop.advance(2s);
    EXPECT_TRUE(engine->holding.get());
    EXPECT_TRUE(Registry::sleepDisabled());

    pickMode(*engine, Mode::off);
    loop.advance(2s);
    EXPECT_FALSE(engine->holding.get());
    EXPECT_FALSE(Registry::sleepDisabled());
    engine->shutdown();
}

// Goes through three states: the first loss is repaired without a word, the second brings the
// warning because the one repair is used up, and a job that runs again takes the warning away.
TEST_F(EngineSetup, AnUnloadedWatchdogIsRepairedOnceThenWarnedAbout)
{
    installRule();
    Setup::installWatchdog();
    auto engine = start(false);
    ASSERT_TRUE(engine->setupReady.get());

    unloadAgent();
    engine->checkWatchdog();
    // The flag doubles as the sign that the background check is done. It must be set before the
    // second part, or the next check would repair the job instead of warning.
    ASSERT_TRUE(settles([&] { return engine->watchdogRepairTried.get(); }));
    EXPECT_TRUE(agentLoaded()) << "repaired silently";
    EXPECT_EQ(engine->warning.get(), std::nullopt);

    unloadAgent();
    engine->checkWatchdog();
    // The arrow reaches the optional held inside the engine's property, so has_value here asks
    // whether there is a warning text, not whether the property exists.
    ASSERT_TRUE(settles([&] { return engine->warning->has_value(); }));
    EXPECT_EQ(engine->warning.get(), watchdogWarning);
    EXPECT_FALSE(agentLoaded()) << "no second repair";

    // Loaded by the test, not by the engine, whose repair is spent. The next check just finds a
    // running job and clears its own warning.
    Setup::installWatchdog();
    engine->checkWatchdog();
    EXPECT_TRUE(settles([&] { return !engine->warning->has_value(); }));
}

TEST_F(EngineSetup, AFailedRepairLeavesAnotherWarningInPlace)
{
    installRule();
    Setup::installWatchdog();
    unloadAgent();
    // Set after the watchdog was installed and unloaded, so what fails is the engine's repair and
    // not the preparation.
    control({"knob", "launchctl.bootstrap", "fail"});
    auto engine = start(false);
    // An unrelated warning holds the single warning slot. The watchdog's text must not replace it,
    // even though the repair failed.
    engine->warning = "Battery at 5%";

    engine->checkWatchdog();
    ASSERT_TRUE(settles([&] { return engine->watchdogRepairTried.get(); }));
    EXPECT_EQ(engine->warning.get(), "Battery at 5%");

    // With the slot free, the next check may show the watchdog's warning. The repair is already
    // marked as tried, so this check warns without another attempt.
    engine->warning = std::nullopt;
    engine->checkWatchdog();
    EXPECT_TRUE(settles([&] { return engine->warning.get() == watchdogWarning; }));
}

// The test's loop, counting the tasks that other threads posted once they have run.
class CountingPosts final : public Loop {
public:
    // Keeps a reference, so the wrapped loop has to outlive this object.
    explicit CountingPosts(VirtualLoop& loop) : loop_(loop) {}

    void post(Task task) override
    {
        // Posts from the loop's own thread pass through uncounted, which leaves the count to
        // results that background work hands back.
        if (std::this_thread::get_id() == owner_)
            return loop_.post(std::move(task));
        // Counts after the task has run, so a test that sees the new number also sees the task's
        // effects. The task holds a pointer to this object, which must therefore live until the
        // loop has run it.
        loop_.post([this, task = std::move(task)] {
            task();
            ++ran;
        });
    }
    // Timers and descriptor watches are forwarded without counting, since they are not results
    // posted from another thread.
    TaskHandle after(Duration delay, Task task) override { return loop_.after(delay, std::move(task)); }
    ScopedTask every(Duration interval, Task task) override { return loop_.every(interval, std::move(task)); }
    ScopedTask watch(int fd, Task onReadable) override { return loop_.watch(fd, std::move(onReadable)); }
    ScopedTask watchWritable(int fd, Task onWritable) override
    {
        return loop_.watchWritable(fd, std::move(onWritable));
    }

    // Run on the loop's thread only.
    int ran = 0;

private:
    VirtualLoop& loop_;
    // Taken at construction, so the object has to be created on the thread that runs the loop;
    // otherwise the loop's own posts would be counted as foreign ones.
    const std::thread::id owner_ = std::this_thread::get_id();
};

TEST_F(EngineSetup, TheFastRefreshDecidesOnlyWhenTheProbesAnswerChanged)
{
    installRule();
    Setup::installWatchdog();
    // Declared before the engine that posts through it, so it is destroyed after that engine.
    CountingPosts posts(loop);
    auto engine = startOn(loop, posts, false);
    ASSERT_TRUE(engine->setupReady.get());

    // Nothing keeps the Mac awake: a decision sets this back.
    engine->wantsHold = true;
    engine->refreshFast();
    // An unchanged answer leaves nothing in the engine to wait for, so the count is the sign that
    // the probe's result was taken in.
    ASSERT_TRUE(settles([&] { return posts.ran == 1; }));
    EXPECT_TRUE(engine->wantsHold.get()) << "the same answer decides nothing";

    // Falsifies the last known answer. The probe still finds the setup working, so its true now
    // differs from the stored false and leads to a decision.
    engine->setupReady = false;
    engine->refreshFast();
    ASSERT_TRUE(settles([&] { return posts.ran == 2; }));
    EXPECT_TRUE(engine->setupReady.get());
    EXPECT_FALSE(engine->wantsHold.get()) << "a new answer decides";

    // A passive engine changes nothing on the system and probes nothing.
    auto passive = start(true);
    passive->refreshFast();
    loop.runReady();
    EXPECT_EQ(posts.ran, 2);
}

// Without rule and watchdog the engine starts with setupReady false. The check then neither loads
// a job nor uses up the single repair, which stays available for a setup that works.
TEST_F(EngineSetup, NoWatchdogCheckWhileTheSetupDoesNotWork)
{
    auto engine = start(false);
    ASSERT_FALSE(engine->setupReady.get());
    engine->checkWatchdog();
    loop.runReady();
    EXPECT_FALSE(engine->watchdogRepairTried.get());
    EXPECT_FALSE(agentLoaded());
}

// A removal that finds changes it cannot give back stops before it takes the rule. By then it has
// already set the mode to Off and dropped the holds, unlike a cancelled prompt, which leaves both
// as they were.
TEST_F(EngineSetup, RemovalWaitsWhileChangesAreInForce)
{
    installRule();
    ChildProcess paused;
    // The journal names the process by pid, start time and path together, because a pid alone can
    // be reused by another process. This entry is what the error reports as paused.
    ASSERT_TRUE(Journal::save({{paused.pid(), *Procs::startTime(paused.pid()), *Procs::path(paused.pid()), true}}));
    // Unset for the test, so that a value from the developer's own environment cannot lead to a
    // Codex folder outside the test's home.
    ScopedEnv codexHome("CODEX_HOME", std::nullopt);
    writeText(AutoApprove::codexURL(), "approval_policy = \"never\"\nmodel = \"o3\"\n");
    ASSERT_TRUE(AutoApprove::save({}));
    auto engine = deciding();
    engine->config = withMode(Mode::on);
    Hold hold;
    hold.id = "0000abcd";
    hold.reason = "Testing";
    hold.created = now();
    engine->holds = {hold};

    try {
        engine->uninstallHelper();
        ADD_FAILURE() << "removed while a process is paused";
    } catch (const SetupError& error) {
        // The message lists both obstacles in one sentence, the paused process with its real pid
        // and then the agents' approval, so the person learns of them in a single attempt.
        EXPECT_EQ(std::string(error.what()),
                  "Not removed yet: paused sleep (pid " + std::to_string(paused.pid())
                      + "), Approve everything is on: Claude Code and Codex run without asking (turn off in Settings "
                        "› Agents). Quorvello keeps its helper so it can keep trying; try again in a minute.");
    }
    EXPECT_TRUE(AutoApprove::isOn()) << "put back only with the helper's removal";
    EXPECT_EQ(engine->config->mode, Mode::off);
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_FALSE(engine->holding.get());
    EXPECT_TRUE(exists("/private/etc/sudoers.d/quorvello"));
}

// "Approve everything" is put back once the rule and the link are gone, before the watchdog, which stays while it
// cannot be: the watchdog puts the agents' settings back should the app be gone.
TEST_F(EngineSetup, RemovalKeepsTheWatchdogWhereApproveEverythingCannotBePutBack)
{
    installRule();
    Setup::installWatchdog();
    ScopedEnv codexHome("CODEX_HOME", std::nullopt);
    ASSERT_TRUE(AutoApprove::save({}));
    // A folder where the settings file belongs makes it unreadable, and so "Approve everything"
    // cannot be put back.
    fs::create_directories(AutoApprove::claudeSettingsFile());
    auto engine = start(false);
    engine->config = withMode(Mode::on);

    try {
        engine->uninstallHelper();
        ADD_FAILURE() << "removed while Approve everything is on";
    } catch (const SetupError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened). "
                  "Approve everything may still be on; Quorvello keeps trying.");
    }
    EXPECT_TRUE(AutoApprove::isOn());
    EXPECT_FALSE(exists("/private/etc/sudoers.d/quorvello"));
    EXPECT_FALSE(engine->setupReady.get());
    EXPECT_TRUE(Setup::watchdogReady());
    EXPECT_TRUE(agentLoaded());

    // The next start tries again, names what stops it in the system log and keeps the watchdog and the record; a
    // setup ends what the removal left.
    std::vector<std::string> logged;
    SystemLog::ScopedSink log([&](std::string_view line) { logged.emplace_back(line); });
    // Ends the old engine first. Assigning directly would start the new one while the old one was
    // still alive, since the right side is evaluated before the old pointer is released.
    engine.reset();
    engine = start(false);
    EXPECT_EQ(logged, std::vector<std::string>{"Quorvello: couldn't finish its removal: Couldn't read "
                                               "~/.claude/settings.json to put it back (it isn't plain JSON or can't "
                                               "be opened). Approve everything may still be on; Quorvello keeps "
                                               "trying."});
    EXPECT_TRUE(agentLoaded());
    EXPECT_TRUE(fs::exists(RemovalRecord::file()));
    // Even a setup that stops at its prompt ends the pending removal: the record is gone although
    // no rule was installed.
    control({"prompt", "cancel"});
    engine->runSetup();
    EXPECT_FALSE(fs::exists(RemovalRecord::file()));
}

// A removal whose administrator prompt is cancelled, or fails, or that cannot record what it takes back before the
// prompt, leaves everything as it was: the mode, the holds and the sleep switch they keep off, "Approve everything",
// the watchdog, the rule and the link.
TEST_F(EngineSetup, ARemovalThatDoesNotGetPastThePromptChangesNothing)
{
    installRule();
    Setup::installWatchdog();
    fs::create_symlink(*bundle.executable, machine.path("/usr/local/bin/quorvello"));
    ScopedEnv codexHome("CODEX_HOME", std::nullopt);
    auto engine = start(false);
    ASSERT_TRUE(engine->setupReady.get());
    // Uses a mode with an end an hour ahead and a mode to return to, so a restore that brought
    // back just the mode itself would fail the comparison below.
    Config always = withMode(Mode::on);
    always.alwaysUntil = unixSeconds(now()) + 3600;
    always.modeBeforeAlways = Mode::auto_;
    engine->apply(always, true);
    engine->addHold("Nightly build", 90, std::nullopt, std::nullopt);
    ASSERT_TRUE(machine.state().sleepDisabled());
    AutoApprove::turnOn(AutoApprove::Ends::manual);
    const auto holds = engine->holds.get();

    struct Case {
        std::string answer;
        std::string error;
        bool recordInTheWay = false;
    };
    // In the first row the prompt would be accepted, so the folder at the record's path is the one
    // obstacle: the removal must stop on the failed write and never get as far as the prompt's
    // effects.
    const Case cases[] = {
        {"accept", "Couldn't write " + RemovalRecord::file().string() + ": Is a directory", true},
        {"cancel", "Removal cancelled."},
        {"fail", "The administrator user name or password was incorrect."},
    };
    for (const auto& c : cases) {
        control({"prompt", c.answer});
        if (c.recordInTheWay)
            fs::create_directories(RemovalRecord::file() / "in the way");
        // Caught by the common base class, since the rows fail in different ways and just the text
        // is compared.
        try {
            engine->uninstallHelper();
            ADD_FAILURE() << "removed without the password";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        if (c.recordInTheWay)
            fs::remove_all(RemovalRecord::file());
        else
            EXPECT_FALSE(fs::exists(RemovalRecord::file())) << c.answer << ": put back, the record goes";
        EXPECT_EQ(engine->config.get(), always) << c.answer;
        EXPECT_EQ(Config::decode(testing::readText(Config::file())), always) << c.answer << ": saved as it was";
        EXPECT_EQ(engine->holds.get(), holds) << c.answer;
        // Lets queued work run before runtime.json is read, so that the file reflects the restored
        // holds.
        loop.runReady();
        EXPECT_NE(testing::readText(StateFiles::file("runtime.json")).find("Nightly build"), std::string::npos)
            << c.answer;
        EXPECT_TRUE(engine->holding.get()) << c.answer;
        EXPECT_TRUE(machine.state().sleepDisabled()) << c.answer;
        EXPECT_TRUE(fs::exists(SleepSwitch::holdMarker())) << c.answer;
        EXPECT_TRUE(AutoApprove::isOn()) << c.answer;
        EXPECT_TRUE(exists("/private/etc/sudoers.d/quorvello")) << c.answer;
        EXPECT_TRUE(exists("/usr/local/bin/quorvello")) << c.answer;
        EXPECT_TRUE(Setup::watchdogReady()) << c.answer;
        EXPECT_TRUE(agentLoaded()) << c.answer;
        EXPECT_TRUE(engine->setupReady.get()) << c.answer;
    }
}

TEST_F(EngineSetup, RemovalGivesSleepBackThenTakesEverything)
{
    installRule();
    Setup::installWatchdog();
    fs::create_symlink(*bundle.executable, machine.path("/usr/local/bin/quorvello"));
    auto engine = start(false);
    ASSERT_TRUE(engine->setupReady.get());
    engine->apply(withMode(Mode::on), true);
    ASSERT_TRUE(machine.state().sleepDisabled());
    // The agents connected as the first run connects them.
    testing::installAgents(home.path(), machine.root());
    const auto commands = AgentConnect::current();
    for (const auto agent : AgentConnect::agents)
        AgentConnect::connect(agent, commands);
    // The second value of each pair is what connecting sets. After the removal the pairs read
    // true, false: the first value stays and the connection is gone.
    ASSERT_EQ(AgentConnect::check(commands), (AgentConnect::Links{{{true, true}, {true, true}, {true, true}}}));

    engine->uninstallHelper();
    EXPECT_EQ(AgentConnect::check(commands), (AgentConnect::Links{{{true, false}, {true, false}, {true, false}}}));
    // ClaudeHooks::without strips the app's hooks and tells in its any field whether it found
    // some, so false means that the settings hold none.
    EXPECT_FALSE(ClaudeHooks::without(AutoApprove::readClaude(false).settings).any) << "no hook is left";
    EXPECT_TRUE(testing::claudeCalls(home.path()).ends_with("[mcp][remove][--scope][user][quorvello]\n"))
        << "removed through Claude Code's tool";
    EXPECT_FALSE(machine.state().sleepDisabled());
    EXPECT_EQ(engine->config->mode, Mode::off);
    EXPECT_FALSE(exists("/private/etc/sudoers.d/quorvello"));
    EXPECT_FALSE(exists("/usr/local/bin/quorvello"));
    EXPECT_FALSE(fs::exists(Setup::watchdogScriptFile()));
    EXPECT_FALSE(fs::exists(Setup::watchdogPlist()));
    EXPECT_FALSE(agentLoaded());
    EXPECT_FALSE(engine->setupReady.get());
    EXPECT_FALSE(fs::exists(RemovalRecord::file()));
}

// A removal that the app's end cut short while its prompt waited left its record: the next start puts the mode and
// the live holds back as a cancel does, once each beside those runtime.json still had, saves them and lets the
// record go. The other settings stay as config.json has them.
TEST_F(EngineSetup, TheStartAfterARemovalCutShortPutsBackWhatItTookBack)
{
    installRule();
    Setup::installWatchdog();
    // One time for all the holds, so that the holds read back can be compared with these as whole
    // values.
    const Time created = now();
    const auto hold = [&](std::string id, std::string reason, std::optional<Time> until = std::nullopt) {
        Hold made;
        made.id = std::move(id);
        made.reason = std::move(reason);
        made.until = until;
        made.created = created;
        return made;
    };
    const Hold build = hold("0000abcd", "Nightly build");
    const Hold shortcut = hold("00001234", "Shortcut");
    // Its end lies a minute before the start, so it is no longer live and must not come back from
    // the record.
    const Hold ended = hold("0000dcba", "Lunch", created - 1min);
    Config left = withMode(Mode::off);
    // A setting that the removal record does not carry. It must survive the restore, which changes
    // the mode's fields alone.
    left.quietMinutes = 20;
    writeText(Config::file(), *left.encoded());
    writeText(StateFiles::file("runtime.json"), JsonText::compact({{"holds", Hold::listJson({shortcut})}}));
    const RemovalRecord takenBack{Mode::on, unixSeconds(created) + 3600, Mode::auto_, {build, shortcut, ended}};
    ASSERT_TRUE(takenBack.save());

    auto engine = start(false);
    const Config expected = takenBack.modeIn(left);
    EXPECT_EQ(engine->config.get(), expected);
    EXPECT_EQ(Config::decode(testing::readText(Config::file())), expected);
    // runtime.json supplies the shortcut and the record lists build, shortcut and lunch. The
    // shortcut stays first and is not doubled, build is appended and the ended lunch is dropped,
    // which leaves two holds.
    EXPECT_EQ(engine->holds.get(), (std::vector<Hold>{shortcut, build}));
    loop.runReady();
    EXPECT_EQ(testing::readText(StateFiles::file("runtime.json")),
              JsonText::compact({{"holds", Hold::listJson({shortcut, build})}}));
    EXPECT_FALSE(fs::exists(RemovalRecord::file()));
    EXPECT_TRUE(machine.state().sleepDisabled()) << "kept awake again";
}

// The start after a removal that the app's end cut short reads how far it got. Past its accepted prompt, with nothing
// of the rule and this program's link left, it finishes the removal: the watchdog and the agents' hooks go and the
// mode stays Off. Before that, or with a record from before the prompt whatever the rule and the link say, it puts
// the mode back as a cancel does. A record that does not read is named in the system log and left as it is, with
// nothing finished or put back.
TEST_F(EngineSetup, TheStartFinishesARemovalPastItsAcceptedPromptAndPutsBackOneCutShortBefore)
{
    std::vector<std::string> logged;
    SystemLog::ScopedSink log([&](std::string_view line) { logged.emplace_back(line); });
    // Holds a mode to return to and no holds; the copy below differs just in promptAsked. Rows
    // that use the two therefore differ by how far the removal got and not by what it took back.
    const RemovalRecord beforePrompt{Mode::on, std::nullopt, std::nullopt, {}};
    RemovalRecord promptAsked = beforePrompt;
    promptAsked.promptAsked = true;
    const auto text = [](const RemovalRecord& record) { return JsonText::compact(record.toJson()); };
    const std::string unreadable = "Quorvello: couldn't read " + RemovalRecord::file().string()
        + ", so a removal cut short is neither finished nor put back";

    enum class Outcome { putBack, finished, logged };
    struct Case {
        std::string name;
        // removal.json's text; nothing: a folder in its place.
        std::optional<std::string> record;
        bool rule = false;
        bool link = false;
        Outcome outcome;
    };
    // A finish needs promptAsked together with the absence of both rule and link. The first row
    // lacks the flag, the second and third still have something installed, and so the fourth alone
    // finishes.
    const Case cases[] = {
        {"before the prompt, rule and link gone", text(beforePrompt), false, false, Outcome::putBack},
        {"prompt asked, rule and link there", text(promptAsked), true, true, Outcome::putBack},
        {"prompt asked, the link there", text(promptAsked), false, true, Outcome::putBack},
        {"prompt accepted", text(promptAsked), false, false, Outcome::finished},
        {"not JSON", text(promptAsked).substr(0, 20), false, false, Outcome::logged},
        {"promptAsked no Bool", R"({"holds":[],"mode":"on","promptAsked":1})", false, false, Outcome::logged},
        {"a folder in its place", std::nullopt, false, false, Outcome::logged},
    };
    for (const auto& c : cases) {
        // Each row begins as a removal leaves the settings, with the mode Off, so On afterwards
        // can come just from the record.
        writeText(Config::file(), *withMode(Mode::off).encoded());
        Setup::installWatchdog();
        if (c.rule)
            installRule();
        if (c.link)
            fs::create_symlink(*bundle.executable, machine.path("/usr/local/bin/quorvello"));
        const std::string hooks = ClaudeHooks::currentCommand();
        ASSERT_EQ(ClaudeHooks::install(hooks), std::nullopt) << c.name;
        if (c.record)
            writeText(RemovalRecord::file(), *c.record);
        else
            fs::create_directories(RemovalRecord::file() / "in the way");
        // Emptied after the preparation, so the comparison below covers the engine's start and not
        // lines logged while the row was set up.
        logged.clear();

        auto engine = start(false);
        const bool finished = c.outcome == Outcome::finished;
        // On appears in the rows that put back. The finished and the unreadable rows both stay
        // Off, and the watchdog, the hooks and the record tell those two apart.
        EXPECT_EQ(engine->config->mode, c.outcome == Outcome::putBack ? Mode::on : Mode::off) << c.name;
        EXPECT_EQ(Setup::watchdogReady(), !finished) << c.name;
        EXPECT_EQ(agentLoaded(), !finished) << c.name;
        EXPECT_EQ(ClaudeHooks::installed(hooks), !finished) << c.name;
        EXPECT_EQ(fs::exists(RemovalRecord::file()), c.outcome == Outcome::logged) << c.name;
        EXPECT_EQ(logged, c.outcome == Outcome::logged ? std::vector{unreadable} : std::vector<std::string>())
            << c.name;

        // The engine ends before its files are cleared, so it cannot act on the changes.
        // remove_all is needed for the record because the last row has a folder with content
        // there.
        engine->shutdown();
        engine.reset();
        fs::remove_all(RemovalRecord::file());
        fs::remove(machine.path("/private/etc/sudoers.d/quorvello"));
        fs::remove(machine.path("/usr/local/bin/quorvello"));
    }
}

} // namespace
} // namespace quorvello
