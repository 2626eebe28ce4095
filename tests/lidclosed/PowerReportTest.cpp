// The power report, compared whole with the files in tests/lidclosed/golden, each read by Python's json as well.
#include "engine/EngineTest.h"

#include "agents/AgentKind.h"
#include "support/PythonReaders.h"

#include <filesystem>
#include <limits>

namespace quorvello {
namespace {

using testing::EngineTest;
using testing::readText;

// Most tests here start an engine, write the state they want straight into its fields and then ask
// for the report; no lid-closed session or power test is run. What the machine is, such as its lid
// and displays, goes into the fixture before the start, settings and figures after it. The tests
// that compare whole text need it to equal a golden file exactly, and the last test has two JSON
// readers agree on those files, so together they cover the syntax of the reports too.
const std::filesystem::path golden = QUORVELLO_POWER_REPORT_GOLDEN;

// The id is built from the name, "Mail" giving "/Applications/Mail.app", so two apps in one test
// need different names to stay apart.
AppUsage app(const std::string& name, const std::string& bundleID, double watts)
{
    AppUsage usage;
    usage.id = "/Applications/" + name + ".app";
    usage.name = name;
    usage.bundleID = bundleID;
    usage.watts = watts;
    return usage;
}

// A passive engine on a Mac with a lid, unless a test takes it away before the engine starts.
struct PowerReportTest : EngineTest {
    std::shared_ptr<Engine> engine;

    // The property's presence gives the Mac a lid, and false means the lid is open. It has to be
    // in place before deciding() makes the engine; with withLid false nothing is added.
    void startOnAMac(bool withLid = true)
    {
        if (withLid)
            power.properties["AppleClamshellState"] = false;
        engine = deciding();
    }
    // Changes a copy of the engine's present settings and applies it whole, so whatever the change
    // doesn't mention keeps its value.
    void settings(const std::function<void(Config&)>& change)
    {
        Config next = engine->config.get();
        change(next);
        engine->apply(next, false);
    }
    // Sets only the two flags and takes the engine through no lid event, so a test plants the rest
    // of the session, such as the background work, itself.
    void closedAndHeld()
    {
        engine->lidClosed = true;
        engine->holding = true;
    }
    void expectGolden(const std::string& name) const
    {
        // The files end in a line break, which is added to the report here. Key order and spacing
        // count as well, since text is compared and not parsed values.
        EXPECT_EQ(JsonText::pretty(engine->powerReport()) + "\n", readText(golden / (name + ".json")));
    }
};

TEST_F(PowerReportTest, ADesktopWhereTheTestNeverRan)
{
    startOnAMac(false);
    engine->systemWatts = 3.14159;
    engine->openDraw = 0.25;
    expectGolden("desktop-not-run");
}

TEST_F(PowerReportTest, AnExternalDisplayAndAnUnclearTotalWhileTheSessionPausesSimulators)
{
    displays.online = std::vector<ListedDisplay>{{1, true}, {2, false}};
    accumulating();
    startOnAMac();
    // Simulators are paused by default; audio is left playing and Low Power Mode off.
    settings([](Config& c) {
        c.screenOffNoLock = true;
        c.pauseBackgroundAudio = false;
        c.lowPowerWhileClosed = false;
    });
    closedAndHeld();
    // Not a number, yet the golden file for this report must still pass the strict Python reader
    // in the last test.
    engine->systemWatts = std::numeric_limits<double>::quiet_NaN();
    engine->closedDraw = 4.449;
    engine->powerUnclear = {"total"};
    engine->background = BackgroundWork::Found{.simulators = {4'200'001, 4'200'002, 4'200'003},
                                               .previews = {4'200'010},
                                               .audio = {{4'200'020, "Podcasts"}, {4'200'021, "Music"}},
                                               .agentUsesXcode = true,
                                               .simulatorDevices = 1};
    expectGolden("display-unclear");
}

TEST_F(PowerReportTest, AnAbortedTestWithLockOnClose)
{
    startOnAMac();
    settings([](Config& c) {
        c.lockOnClose = true;
        c.screenOffNoLock = true;
        c.lowPowerWhileClosed = true;
        c.preset = Preset::balanced;
    });
    closedAndHeld();
    BackgroundWork::Found found;
    found.previews = {4'200'010};
    found.testsRunning = true;
    engine->background = found;
    engine->powerTestAborted = "the lid was opened";
    // The figures are planted one by one and need not agree: 9.1 less 6.05 is 3.05, while the
    // total says 3.04. One of them is negative.
    engine->powerEffects = {{"total", 3.04},  {"closed_with", 6.05}, {"closed_without", 9.1},
                            {"screen", 0.25}, {"screen_off", 1.26},  {"apps", 1.0},
                            {"simulators", 0.5}, {"audio", 0.04},    {"low_power", -0.35}};
    expectGolden("aborted-lock-on-close");
}

// Under Max Battery: Safari, here an app of no class, is paused, a media app left, an agent service slowed; 0.2 W
// is not busy, the Claude app is protected, and only six are named.
TEST_F(PowerReportTest, ARunningTestAndTheBusyApps)
{
    startOnAMac();
    settings([](Config& c) { c.preset = Preset::longest; });
    engine->powerTestRunning = true;
    engine->powerTestProgress = "Measuring, 2 of 4";
    // Eight of the nine draw more than 0.2 W, and without the protected Claude app seven remain,
    // still one more than the six that are named.
    engine->apps = {app("Safari", "com.example.safari", 3.2),
                    app("Claude", std::string(AgentKind::claudeAppBundleId), 2.5),
                    app("Music", "com.apple.Music", 1.2),
                    app("Docker", "com.docker.docker", 0.5),
                    app("Notes", "com.example.notes", 0.45),
                    app("Maps", "com.example.maps", 0.34),
                    app("Mail", "com.example.mail", 0.3),
                    app("Photos", "com.example.photos", 0.25),
                    app("Idle", "com.example.idle", 0.2)};
    expectGolden("running-busy-apps");

    engine->powerTestProgress = "";
    EXPECT_EQ(engine->powerReport()["power_test"], "running");
}

TEST_F(PowerReportTest, OutsideAHeldSessionTheWorkIsScannedAfresh)
{
    startOnAMac();
    BackgroundWork::Found found;
    found.simulators = {4'200'001};
    found.simulatorDevices = 1;
    // Planted but not reported yet: without a held session the report scans for itself and finds
    // nothing.
    engine->background = found;
    EXPECT_EQ(engine->powerReport()["suspects"][1]["title"], "No simulators or previews running")
        << "this test's processes hold no simulator";
    // With both flags set the planted result is used as it stands: one simulator and no previews
    // make one process.
    closedAndHeld();
    EXPECT_EQ(engine->powerReport()["suspects"][1]["title"],
              "1 booted simulator(s) and 0 preview process(es): 1 processes");
}

TEST(PowerReportFiles, ReadByPythonsJsonWithoutNaN)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(golden))
        files.push_back(entry.path());
    // One file for each expectGolden name above, so a new golden report needs this count raised.
    // It also keeps an empty folder from passing unnoticed.
    ASSERT_EQ(files.size(), 4u);
    // The folder is listed in no fixed order, so each result is matched to its file by index
    // alone.
    const auto parsed = testing::parsedByStrictPythonJson(files);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(parsed[i], JsonText::parse(readText(files[i]))) << files[i];
}

} // namespace
} // namespace quorvello
