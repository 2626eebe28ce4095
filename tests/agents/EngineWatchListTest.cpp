// The keeps-awake choices and the watch list, stored in config.json, and the apps offered for watching: running
// apps started on an emulated machine, ordered by the energy list.
#include "engine/EngineTest.h"

#include "core/Files.h"
#include "machine/Applications.h"
#include "platform/Procs.h"
#include "platform/StateFiles.h"
#include "support/ChildProcess.h"

namespace quorvello {
namespace {

using testing::EngineTest;
using testing::readText;

const WatchedApp blender{"/Applications/Blender.app", "Blender"};
// Same app, other name. Entries are compared whole, so this isn't equal to blender, which the rows
// about adding and removing rely on.
const WatchedApp blenderRenamed{"/Applications/Blender.app", "Blender 4"};
const WatchedApp ffmpeg{"ffmpeg", "ffmpeg"};

struct EngineWatchListTest : EngineTest {
    std::shared_ptr<Engine> engine = start(false);

    static std::filesystem::path configFile() { return StateFiles::file("config.json"); }
    // Text that can't be decoded gives a default Config. Each row below leaves at least one list
    // filled, so such a default can't pass for the stored one.
    static Config stored() { return Config::decode(readText(configFile())).value_or(Config{}); }
};

TEST_F(EngineWatchListTest, EachChangeOfTheListsIsStored)
{
    using Track = std::vector<std::string>;
    using Watched = std::vector<WatchedApp>;
    struct Row {
        const char* what;
        Track trackOnly;
        Watched watched;
        std::function<void(Engine&)> change;
        Track trackAfter;
        Watched watchedAfter;
    };
    // The first and third rows end alike by different routes. From codex, aider, codex,
    // setKeepsAwake with false drops both copies of codex and appends one, while the toggle takes
    // out the first copy and the last one remains.
    const Row rows[] = {
        {"shown only: one copy, at the end", {"codex", "aider", "codex"}, {},
         [](Engine& e) { e.setKeepsAwake("codex", false); }, {"aider", "codex"}, {}},
        {"keeps awake: every copy gone", {"codex", "aider", "codex"}, {},
         [](Engine& e) { e.setKeepsAwake("codex", true); }, {"aider"}, {}},
        {"a toggle takes the first copy only", {"codex", "aider", "codex"}, {},
         [](Engine& e) { e.toggleTrackOnly("codex"); }, {"aider", "codex"}, {}},
        {"a toggle appends", {"codex"}, {}, [](Engine& e) { e.toggleTrackOnly("custom:bot"); },
         {"codex", "custom:bot"}, {}},
        {"watched under another name: a second entry", {}, {blender},
         [](Engine& e) { e.addWatched(blenderRenamed); }, {}, {blender, blenderRenamed}},
        {"removing under another name: nothing", {}, {blender}, [](Engine& e) { e.removeWatched(blenderRenamed); },
         {}, {blender}},
        {"removing: every equal entry", {}, {blender, ffmpeg, blender}, [](Engine& e) { e.removeWatched(blender); },
         {}, {ffmpeg}},
    };
    for (const Row& row : rows) {
        Config config;
        config.trackOnly = row.trackOnly;
        config.watchedApps = row.watched;
        // Puts both lists in place afresh, so no row depends on what the one before it left.
        engine->apply(config, true);
        row.change(*engine);
        EXPECT_EQ(engine->config->trackOnly, row.trackAfter) << row.what;
        EXPECT_EQ(engine->config->watchedApps, row.watchedAfter) << row.what;
        EXPECT_EQ(stored(), engine->config.get()) << row.what;
    }
}

TEST_F(EngineWatchListTest, WatchingAWatchedAppAgainChangesNothing)
{
    Config config;
    config.watchedApps = {blender, ffmpeg};
    engine->apply(config, true);
    const std::string bytes = readText(configFile());
    // The time is compared as well as the bytes, because rewriting the file with the same content
    // would leave the bytes equal.
    const auto modified = Files::modified(configFile());
    const int samples = agents.samples;
    engine->addWatched(ffmpeg);
    EXPECT_EQ(readText(configFile()), bytes);
    EXPECT_EQ(Files::modified(configFile()), modified);
    EXPECT_EQ(agents.samples, samples);
}

TEST_F(EngineWatchListTest, TheWatchedAppsComeFirstThenEightThatCouldBeAdded)
{
    FakeRunningApps running;
    // Fifteen apps run and three are watched, which leaves twelve to add; eight of those are
    // offered.
    for (int i = 0; i < 15; ++i) {
        const std::string name = "App" + std::to_string(i);
        running.apps.push_back({.pid = 100 + i,
                                .bundleId = "com.example." + name,
                                .bundlePath = "/Applications/" + name + ".app",
                                .name = name});
    }
    ScopedHost host({.runningApps = &running});
    Config config;
    // Not in running order, so the expected list shows that the watched apps keep the order of the
    // configuration.
    for (int i : {10, 0, 5})
        config.watchedApps.push_back({"/Applications/App" + std::to_string(i) + ".app", "App" + std::to_string(i)});
    engine->apply(config, false);

    EXPECT_EQ(engine->addableApps().size(), 12u);
    std::vector<Engine::WatchCandidate> expected;
    for (const WatchedApp& app : config.watchedApps)
        expected.push_back({app, true});
    // The first eight unwatched apps in running order: 0 and 5 are skipped as watched, and 9 is
    // the eighth, so 11 to 14 are left out.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9})
        expected.push_back({{"/Applications/App" + std::to_string(i) + ".app", "App" + std::to_string(i)}, false});
    EXPECT_EQ(engine->watchCandidates(), expected);
}

// An entry of the energy list with just its id set; the place in the list is what the test below
// uses.
AppUsage drawing(const std::string& id)
{
    AppUsage usage;
    usage.id = id;
    return usage;
}

// Apps started on an emulated machine, this app's own bundle among them.
struct EngineAddableAppsTest : EngineTest {
    testing::TempMachine machine;
    FakeMainBundle bundle;
    // Holds a pointer to bundle, so bundle is declared first and outlives it. The test fills in
    // the executable's path later.
    ScopedHost ownBundle{{.mainBundle = &bundle}};
    std::shared_ptr<Engine> engine = start(true);

    std::string install(const std::string& name, const std::string& bundleId, std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {"app", testing::idleProgram(), bundleId, name};
        args.insert(args.end(), options.begin(), options.end());
        const auto result = machine.control(args);
        EXPECT_EQ(result.code, 0) << result.out;
        // The first line of the output is used as the path of the installed bundle.
        return result.out.substr(0, result.out.find('\n'));
    }
    // A running application recorded as the machine's workspace would, for a process of the test's own.
    void record(const testing::ChildProcess& process, std::optional<std::string> bundlePath)
    {
        // No name is set, so the list has to take one from the bundle path, as with Tool.app
        // below.
        RunningApps::App app;
        app.pid = process.pid();
        app.start = Procs::startTime(process.pid()).value_or(0);
        app.bundleId = "com.example.tool";
        app.bundlePath = std::move(bundlePath);
        machine.machine().update([&](MachineState& state) { Applications::record(state, app); });
    }
};

TEST_F(EngineAddableAppsTest, TheRegularAppsOfThePersonByEnergyThenInTheOrderTheyStarted)
{
    const std::string self = install("Quorvello", "com.zelmorand.Quorvello");
    // The path lies inside the bundle just installed, which marks that bundle as this app's own,
    // to be left out of the list.
    bundle.executable = self + "/Contents/MacOS/Quorvello";
    const std::string alpha = install("Alpha", "com.example.Alpha");
    const std::string beta = install("Beta", "com.example.Beta", {"--display-name", "Beta Studio"});
    const std::string gamma = install("Gamma", "com.example.Gamma");
    const std::string delta = install("Delta", "com.example.Delta");
    machine.launch(self);
    machine.launch(install("Viewer", "com.example.Viewer", {"--ui-element"}));
    machine.launch(install("Indexer", "com.example.Indexer", {"--background-only"}));
    for (const std::string& app : {alpha, beta, gamma, delta})
        machine.launch(app);
    const testing::ChildProcess bare({testing::idleProgram()});
    record(bare, std::nullopt);
    const testing::ChildProcess tool({testing::idleProgram()});
    record(tool, "/opt/tools/Tool.app/");
    // A second launch of Alpha gives a second running entry, started last, which is why Alpha
    // appears twice below.
    machine.launch(alpha);

    Config config;
    config.watchedApps = {{gamma, "Gamma"}};
    engine->apply(config, false);
    // The order matters here: Delta stands before Beta. The entry mdworker matches no running app
    // and adds nothing.
    engine->apps = {drawing(delta), drawing("mdworker"), drawing(beta)};

    // Delta and Beta lead in the order of the energy list, although Beta started first. The rest,
    // Alpha, the tool and the second Alpha, follow by start.
    const std::vector<WatchedApp> expected = {
        {delta, "Delta"}, {beta, "Beta Studio"}, {alpha, "Alpha"}, {"/opt/tools/Tool.app/", "Tool.app"},
        {alpha, "Alpha"}};
    EXPECT_EQ(engine->addableApps(), expected)
        << "without this app, the accessory and background apps, one without a bundle and the watched one";

    engine->apps = {};
    EXPECT_EQ(engine->addableApps().front(), (WatchedApp{alpha, "Alpha"})) << "in the order they started";
}

} // namespace
} // namespace quorvello
