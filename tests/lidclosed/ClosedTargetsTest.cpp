// Choosing what to pause and slow, over process tables, running applications and power assertions of the test's
// own, on a machine root of its own so that paths read as the system names them.
#include "engine/EngineTest.h"

#include "agents/AgentKind.h"
#include "host/MainBundle.h"
#include "platform/Procs.h"

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;
using Policy = RunningApps::ActivationPolicy;

// Each test fills three fakes (processes, running apps, power assertions) and then asks one engine
// what it would pause or slow. The order of the members matters: they are built from top to
// bottom, so the root folder, its environment variable and the fake host are in place before the
// engine exists, and the engine's own pointer is let go before they are.
struct ClosedTargetsTest : EngineTest {
    testing::TempDir machineRoot{"quorvello-root"};
    testing::ScopedEnv rootNamed{"QUORVELLO_ROOT", machineRoot.path().string()};
    FakeProcessTable table;
    FakeRunningApps running;
    FakePowerAssertions assertions;
    // This takes the addresses of the three fakes, so it has to stand below them. Later changes to
    // a fake reach the engine without another setup step.
    ScopedHost processes{{.processes = &table, .runningApps = &running, .powerAssertions = &assertions}};
    // Its agents are found by the process scan, over the table above.
    std::shared_ptr<Engine> engine = decides(startScanning(true));

    // A path as the system names it, on the test's machine.
    std::string onMac(std::string_view path) const { return machineRoot.path().string() + std::string(path); }
    // The start time follows from the pid alone, so a test can foretell it: pid 102 starts at
    // 1'700'000'000'000'102. Two pids never share a start.
    static std::uint64_t startOf(pid_t pid) { return 1'700'000'000'000'000 + static_cast<std::uint64_t>(pid); }
    // Adds the process, or overwrites these fields if the pid is already in the table. The parent
    // is stored as given and need not exist, which lets a test build orphans and even loops of
    // parents.
    void run(pid_t pid, pid_t parent, const std::string& path)
    {
        auto& process = table.processes[pid];
        process.parent = parent;
        process.start = startOf(pid);
        // Only the name is cut, to 15 characters; the path stays whole. "Redis Commander" has
        // exactly 15 and so survives uncut.
        process.name = fs::path(path).filename().string().substr(0, 15);
        process.path = path;
    }
    // A running application whose main process runs the bundle's executable of that name.
    void app(pid_t pid, const std::string& bundle, const std::optional<std::string>& bundleId, const std::string& name,
             Policy policy = Policy::regular)
    {
        // Parent 1 keeps the app out of every other process's tree, apart from that of the first
        // one. The table entry and the record below get the same pid and start, so the two
        // describe one process.
        run(pid, 1, bundle + "/Contents/MacOS/" + name);
        RunningApps::App record;
        record.pid = pid;
        record.start = startOf(pid);
        record.bundleId = bundleId;
        record.bundlePath = bundle;
        record.name = name;
        record.policy = policy;
        running.apps.push_back(std::move(record));
    }
    // A hold while the process runs, or one without a process.
    Hold holdOn(std::optional<std::int32_t> pid) const
    {
        Hold hold;
        // The id is the same for every hold made here; two holds in one list differ only in their
        // pid.
        hold.id = "h";
        hold.reason = "work";
        hold.pid = pid;
        hold.created = now();
        return hold;
    }
    // Gives the holder one more assertion that names the audio output. It does not touch the
    // process table, so it may be called before or after the process is added.
    void audio(pid_t holder)
    {
        const Json playing = {
            {"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "playing"}, {"ResourcesUsed", {"audio-out"}}};
        (*assertions.assertions)[std::to_string(holder)].push_back(playing);
    }
    // Starts from the engine's present settings, not from the defaults, so the calls within one
    // test add up.
    void settings(const std::function<void(Config&)>& change)
    {
        Config next = engine->config.get();
        change(next);
        engine->apply(next, false);
    }
    // Chooses the targets anew on each call, so processes and settings changed in between count.
    // Only pid and rule are kept, for short comparisons. The call also renews engine->background,
    // which some tests read afterwards, so those checks must come after it.
    std::map<pid_t, AppRule> rules(Preset preset, const std::set<std::string>& skip = {})
    {
        std::map<pid_t, AppRule> found;
        for (const auto& [pid, target] : engine->closedTargets(preset, skip))
            found.emplace(pid, target.rule);
        return found;
    }
};

// Being under /System is not enough to be a system app: the Applications folder there, also inside
// a cryptex, holds ordinary apps, while /Library/Apple/System counts as the system's.
TEST_F(ClosedTargetsTest, SystemAppsAreTheSystemsFoldersButItsOwnApps)
{
    // The last two cases are about the machine root. A system path without the root in front still
    // counts, but a folder whose name merely begins like the root's, with a "2" added, is not
    // inside it.
    const std::pair<std::string, bool> cases[] = {
        {onMac("/System/Library/CoreServices/Finder.app"), true},
        {onMac("/System/Applications/Notes.app"), false},
        {onMac("/System/Cryptexes/App/System/Applications/Safari.app"), false},
        {onMac("/System/Volumes/Preboot/Cryptexes/App/System/Applications/Safari.app"), false},
        {onMac("/System/Other/Thing.app"), true},
        {onMac("/Library/Apple/System/Library/Agent.app"), true},
        {onMac("/Applications/Mail.app"), false},
        {onMac("/Library/Application Support/Tool.app"), false},
        {"/System/Library/Outside.app", true},
        {machineRoot.path().string() + "2/System/Library/Beside.app", false},
    };
    for (const auto& [path, system] : cases)
        EXPECT_EQ(Engine::isSystemApp(path), system) << path;
}

// Being listed and being protected are separate answers: Claude.app is both, Finder is protected
// but not listed, and an app inside a simulator device is neither.
TEST_F(ClosedTargetsTest, UserAppsAreTheSamplesAppsAndTheProtectedOnesAmongThemNeverGetARule)
{
    // An agent inside an app makes that app its host.
    run(50, 1, onMac("/Applications/Cursor.app/Contents/Resources/bin/claude"));
    // The scan must have seen pid 50 before isProtected is asked below, since the case for
    // Cursor.app is about an app that hosts an agent.
    engine->watcher.sample(engine->processes(), {}, true, {});
    struct Case {
        AppUsage app;
        bool listed;
        bool protectedApp;
    };
    // Every app gets the same display name, so the answers can depend only on the path given as id
    // and on the bundle identifier.
    const auto usage = [](std::string id, std::optional<std::string> bundleID = std::nullopt) {
        AppUsage app;
        app.id = std::move(id);
        app.name = "some app";
        app.bundleID = std::move(bundleID);
        return app;
    };
    const Case cases[] = {
        {usage(onMac("/Applications/Mail.app"), "com.apple.mail"), true, false},
        {usage(onMac("/Applications/Unsigned.app")), true, false},
        {usage(onMac("/System/Applications/Notes.app")), true, false},
        {usage(onMac("/System/Other/Thing.app")), true, true},
        {usage(onMac("/Applications/Claude.app"), std::string(AgentKind::claudeAppBundleId)), true, true},
        {usage(onMac("/Applications/Cursor.app"), "com.todesktop.cursor"), true, true},
        {usage(onMac("/Applications/Quorvello.app"), std::string(MainBundle::identifier)), false, true},
        {usage(onMac("/System/Library/CoreServices/Finder.app")), false, true},
        {usage(onMac("/System/Cryptexes/App/System/Applications/Safari.app")), false, false},
        {usage(onMac("/Library/Apple/System/Library/Agent.app")), false, true},
        {usage(onMac("/Library/Developer/CoreSimulator/Devices/D1/data/Demo.app")), false, false},
        {usage(onMac("/Applications/Xcode.app/Contents/iOS.simruntime/Contents/Resources/Sim.app")), false, false},
        {usage("bash"), false, true},
    };
    // The expected list is gathered from the cases in their own order, so the comparison at the
    // end finds a missing app, an extra one and a changed order alike.
    std::vector<AppUsage> sample;
    std::vector<AppUsage> expected;
    for (const Case& each : cases) {
        sample.push_back(each.app);
        if (each.listed)
            expected.push_back(each.app);
        EXPECT_EQ(engine->isProtected(each.app), each.protectedApp) << each.app.id;
    }
    engine->apps = sample;
    EXPECT_EQ(engine->userApps(), expected) << "in the sample's order";
}

// Membership goes by path, not by parent: pid 102 is a child of pid 1, yet it shares Mail's rule
// because its executable lies inside Mail.app.
TEST_F(ClosedTargetsTest, EveryProcessInsideARunningAppsBundleSharesItsRule)
{
    const std::string mail = onMac("/Applications/Mail.app");
    app(100, mail, "com.apple.mail", "Mail");
    run(101, 100, mail + "/Contents/XPCServices/Fetch.xpc/Contents/MacOS/Fetch");
    run(102, 1, mail + "/Contents/Library/LoginItems/Mail Helper.app/Contents/MacOS/Mail Helper");
    app(110, onMac("/Applications/Docker.app"), "com.docker.docker", "Docker");
    app(120, onMac("/Applications/Redis Commander.app"), "com.example.rediscommander", "Redis Commander");
    app(130, onMac("/Applications/Postgres GUI.app"), "com.example.postgresgui", "Postgres GUI");
    app(140, onMac("/Applications/Music.app"), "com.apple.Music", "Music");
    app(150, onMac("/Applications/Menu Tool.app"), "com.example.menutool", "Menu Tool", Policy::accessory);
    app(160, onMac("/Applications/Gone.app"), "com.example.gone", "Gone");
    // Acts on the record added last, so it must directly follow that app's line. The process of
    // pid 160 keeps its path in the table; only the app record lacks a bundle, and that is enough
    // to leave it alone.
    running.apps.back().bundlePath.reset();
    // A pause the person chose is not softened by a service-like name: 130 stays paused, while
    // 120, which has no rule of its own, is slowed.
    settings([](Config& c) { c.appRules["com.example.postgresgui"] = AppRule::pause; });

    EXPECT_EQ(rules(Preset::longest), (std::map<pid_t, AppRule>{{100, AppRule::pause},
                                                                {101, AppRule::pause},
                                                                {102, AppRule::pause},
                                                                {110, AppRule::slow},
                                                                {120, AppRule::slow},
                                                                {130, AppRule::pause}}))
        << "companions and a nested bundle go with their app; an agent service is slowed, by its identifier or, "
           "for the preset's pause only, its name; media apps, accessories and apps without a bundle are left";
    const auto targets = engine->closedTargets(Preset::longest, {});
    // The path is the helper's own, but the bundle is the outer Mail.app, not the nested "Mail
    // Helper.app".
    EXPECT_EQ(targets.at(102), (Engine::ClosedTarget{AppRule::pause, startOf(102), *table.processes[102].path, mail}));
    // The six from above and Music, pid 140. The accessory 150 and the app without a bundle, 160,
    // stay out here too.
    EXPECT_EQ(rules(Preset::balanced).size(), 7u) << "media apps too";
    EXPECT_TRUE(rules(Preset::longest, {"apps"}).empty());
}

TEST_F(ClosedTargetsTest, TheWorkAndTheSystemAreNeverTargets)
{
    app(100, onMac("/Applications/Claude.app"), std::string(AgentKind::claudeAppBundleId), "Claude");
    app(110, onMac("/Applications/Quorvello.app"), "com.example.unnamed", "Quorvello");
    // The record now carries this process's pid, while its identifier is an unrelated one, so the
    // app can't be known by its identifier. The next app is the reverse: a foreign pid with the
    // real identifier.
    running.apps.back().pid = ::getpid();
    app(115, onMac("/Applications/Quorvello Copy.app"), std::string(MainBundle::identifier), "Quorvello");
    // An agent inside an app, and a hold's process whose app is then the work's too.
    app(120, onMac("/Applications/Cursor.app"), "com.todesktop.cursor", "Cursor");
    run(121, 120, onMac("/Applications/Cursor.app/Contents/Resources/bin/claude"));
    app(130, onMac("/Applications/Terminal Plus.app"), "com.example.terminal", "Terminal Plus");
    run(131, 130, "/bin/zsh");
    run(132, 131, "/usr/bin/make");
    // The hold is on make, two levels below the app: 132 leads to 131 and on to 130, which keeps
    // Terminal Plus out of the targets.
    engine->holds = std::vector<Hold>{holdOn(132)};
    app(140, onMac("/System/Library/CoreServices/Finder.app"), "com.apple.finder", "Finder");
    app(150, onMac("/System/Applications/Notes.app"), "com.apple.Notes", "Notes");
    app(160, onMac("/System/Cryptexes/App/System/Applications/Safari.app"), "com.apple.Safari", "Safari");
    // The first process and this one, even inside a targeted bundle.
    run(1, 0, onMac("/System/Applications/Notes.app/Contents/MacOS/launcher"));
    run(::getpid(), 1, onMac("/System/Applications/Notes.app/Contents/MacOS/Notes Helper"));
    // Comes after all processes are added; an agent added later would be missing from the
    // watcher's sample.
    engine->watcher.sample(engine->processes(), {}, true, {});

    // Notes and Safari lie under /System and are still targets. Pid 1 and this process have paths
    // inside Notes.app but do not take over its pause.
    EXPECT_EQ(rules(Preset::longest), (std::map<pid_t, AppRule>{{150, AppRule::pause}, {160, AppRule::slow}}));
}

// From a hold's process the protection goes down to all descendants and up through the ancestors,
// stopping before pid 1. Otherwise one hold would protect everything that descends from the first
// process.
TEST_F(ClosedTargetsTest, AHoldProtectsItsTreeAndItsAncestorsAboveTheFirstProcess)
{
    run(10, 1, "/bin/login");
    run(11, 10, "/bin/zsh");
    run(20, 11, "/usr/bin/make");
    run(21, 20, "/usr/bin/cc");
    run(22, 21, "/usr/bin/ld");
    run(30, 1, "/bin/sh");
    // An agent's shell holds the Mac too: its other children are the hold's.
    run(40, 1, "/bin/zsh");
    run(41, 40, "/usr/local/bin/claude");
    run(42, 40, "/usr/bin/rsync");
    // Parents read while pids were reused: a loop.
    run(50, 51, "/bin/a");
    run(51, 52, "/bin/b");
    run(52, 50, "/bin/c");
    run(60, 1, "/bin/other");
    engine->watcher.sample(engine->processes(), {}, true, {});
    // The sample protects the agent and the shell above it, but not rsync, the shell's other
    // child. These two are in every result below, whatever is held.
    const std::set<pid_t> agents = {40, 41};
    ASSERT_EQ(engine->watcher.protectedPids(), agents);
    // Replaces the whole list of holds, so no expectation depends on the one before it.
    const auto held = [&](std::vector<std::optional<std::int32_t>> pids) {
        std::vector<Hold> list;
        for (const auto& pid : pids)
            list.push_back(holdOn(pid));
        engine->holds = list;
        return engine->protectedPidSet(engine->processes());
    };

    EXPECT_EQ(held({}), agents);
    EXPECT_EQ(held({std::nullopt}), agents) << "a hold without a process adds nothing";
    EXPECT_EQ(held({20}), (std::set<pid_t>{10, 11, 20, 21, 22, 40, 41})) << "never pid 1 or 0";
    EXPECT_EQ(held({40}), (std::set<pid_t>{40, 41, 42}));
    // The parents run 50, 51, 52 and back to 50, so a climb that did not remember where it had
    // been would never finish.
    EXPECT_EQ(held({50}), (std::set<pid_t>{40, 41, 50, 51, 52})) << "the loop ends";
    // From 22 the climb passes 21, 20, 11 and 10. Pid 30 has no children and only pid 1 above it,
    // so it adds just itself.
    EXPECT_EQ(held({22, 30}), (std::set<pid_t>{10, 11, 20, 21, 22, 30, 40, 41}));
}

// One process can match several groups: 101 is both part of Mail and a preview, 301 both part of
// Slack and an audio holder. The expectations settle which group decides.
TEST_F(ClosedTargetsTest, SimulatorsPreviewsAndBackgroundAudioArePausedEachByItsSetting)
{
    const std::string mail = onMac("/Applications/Mail.app");
    app(100, mail, "com.apple.mail", "Mail");
    run(101, 100, mail + "/Contents/Frameworks/Previews/XCPreviewAgent");
    run(200, 1, onMac("/Library/Developer/CoreSimulator/bin/launchd_sim"));
    run(201, 200, onMac("/Library/Developer/CoreSimulator/Devices/D1/data/Demo.app/Demo"));
    run(210, 1, onMac("/Applications/Xcode.app/Contents/Developer/Previews/XCPreviewAgent"));
    app(300, onMac("/Applications/Slack.app"), "com.tinyspeck.slackmacgap", "Slack");
    run(301, 300, onMac("/Applications/Slack.app/Contents/Frameworks/Slack Helper"));
    run(310, 1, "/usr/local/bin/ffplay");
    // Holds the audio output like the other two holders, yet appears in none of the results.
    run(320, 1, onMac("/usr/libexec/audiod"));
    for (const pid_t holder : {301, 310, 320})
        audio(holder);

    EXPECT_EQ(rules(Preset::balanced), (std::map<pid_t, AppRule>{{100, AppRule::slow},
                                                                 {101, AppRule::pause},
                                                                 {200, AppRule::pause},
                                                                 {201, AppRule::pause},
                                                                 {210, AppRule::pause},
                                                                 {300, AppRule::slow},
                                                                 {301, AppRule::slow},
                                                                 {310, AppRule::pause}}))
        << "a preview inside a targeted app ends paused; an audio holder inside a running app follows the app";
    // One launchd_sim counts as one device; the Demo app running under it adds none.
    EXPECT_EQ(engine->background->simulatorDevices, 1);
    // Skipping "simulators" leaves out the previews 101 and 210 as well.
    EXPECT_EQ(rules(Preset::balanced, {"apps", "simulators", "audio"}), (std::map<pid_t, AppRule>{}));

    // Each change removes its own targets: shutting down takes out 200 and 201, the audio setting
    // 310, and Mail's rule 100. Pid 101 remains as a preview, and 301 remains because its rule
    // comes from Slack, not from its audio.
    settings([](Config& c) {
        c.shutDownSimulators = true;
        c.pauseBackgroundAudio = false;
        c.appRules["com.apple.mail"] = AppRule::leave;
    });
    EXPECT_EQ(rules(Preset::balanced), (std::map<pid_t, AppRule>{{101, AppRule::pause},
                                                                 {210, AppRule::pause},
                                                                 {300, AppRule::slow},
                                                                 {301, AppRule::slow}}))
        << "simulators that are shut down are not paused, their previews are";
    // The earlier changes still hold. This one drops the previews 101 and 210, leaving only
    // Slack's two processes.
    settings([](Config& c) { c.pauseSimulators = false; });
    EXPECT_EQ(rules(Preset::balanced), (std::map<pid_t, AppRule>{{300, AppRule::slow}, {301, AppRule::slow}}));
}

TEST_F(ClosedTargetsTest, XcodeAndTheSimulatorRunWhileAnAgentDrivesXcodeOrTestsRun)
{
    const std::string xcode = onMac("/Applications/Xcode.app");
    app(100, xcode, "com.apple.dt.Xcode", "Xcode");
    // The Simulator's bundle lies inside Xcode's, so going by path alone would give it Xcode's
    // rule.
    app(110, xcode + "/Contents/Developer/Applications/Simulator.app", "com.apple.iphonesimulator", "Simulator");
    run(200, 1, onMac("/Library/Developer/CoreSimulator/bin/launchd_sim"));
    run(210, 1, "/usr/bin/previewsd");
    run(300, 1, xcode + "/Contents/Developer/usr/bin/mcpbridge");

    EXPECT_EQ(rules(Preset::longest), (std::map<pid_t, AppRule>{}));
    EXPECT_TRUE(engine->background->agentUsesXcode);

    // The bridge has to go first: while it runs, Xcode is left alone altogether, and the weaker
    // effect of running tests would not show.
    table.processes.erase(300);
    run(310, 1, "/usr/bin/xcodebuild");
    EXPECT_EQ(rules(Preset::longest), (std::map<pid_t, AppRule>{{100, AppRule::slow}}))
        << "tests run: Xcode is slowed but not the Simulator inside it, and no simulator is paused";
}

// Under this preset Mail, the simulator and the audio player, all targets under other presets, are
// left alone.
TEST_F(ClosedTargetsTest, FullSpeedTouchesOnlyAppsWithARuleOfTheirOwnAndTheAgentsBuildTools)
{
    app(100, onMac("/Applications/Mail.app"), "com.apple.mail", "Mail");
    app(110, onMac("/Applications/Slack.app"), "com.tinyspeck.slackmacgap", "Slack");
    run(200, 1, onMac("/Library/Developer/CoreSimulator/bin/launchd_sim"));
    run(300, 1, "/usr/local/bin/codex");
    run(301, 300, "/usr/bin/clang");
    run(310, 1, "/usr/bin/clang");
    audio(320);
    run(320, 1, "/usr/local/bin/ffplay");
    // Ties the compiler 301 to its parent codex. The other clang, 310, has the same path but no
    // agent above it, and so gets no rule.
    engine->watcher.sample(engine->processes(), {}, true, {});
    settings([](Config& c) {
        c.appRules["com.tinyspeck.slackmacgap"] = AppRule::slow;
        c.slowBuildsWhileClosed = true;
    });
    // Filled by hand with one device, so that the empty result expected below shows that choosing
    // targets under Full Speed clears what was found earlier.
    engine->background = BackgroundWork::scan(engine->processes());
    ASSERT_EQ(engine->background->simulatorDevices, 1);

    EXPECT_EQ(rules(Preset::speed), (std::map<pid_t, AppRule>{{110, AppRule::slow}, {301, AppRule::slow}}));
    EXPECT_EQ(engine->background.get(), BackgroundWork::Found{}) << "nothing is looked for";
    // The person's own rule for Slack does not belong to the skipped group and stays.
    EXPECT_EQ(rules(Preset::speed, {"builds"}), (std::map<pid_t, AppRule>{{110, AppRule::slow}}));
}

} // namespace
} // namespace quorvello
