/*
 * Checks how running processes are sorted into simulator, preview, test and agent work, and how
 * audio power assertions become named holders. Where parents matter, real processes run from
 * copies of an idle program, so the system itself reports their paths and parents; where the path
 * alone decides, a fake process table is enough. The scan tests update a ProcessPass first and
 * then hand it to BackgroundWork::scan. The last test only matches app names.
 */
#include "platform/BackgroundWork.h"

#include "host/Fakes.h"
#include "host/SystemPaths.h"
#include "platform/AppClasses.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;

// Copies of the idle program under the names and in the folders a Mac's simulator and Xcode processes have.
struct Executables {
    // The copies live in this folder, so an Executables has to outlive the processes started from
    // it; the tests declare it before them.
    testing::TempDir dir{"quorvello-background"};

    std::string operator[](const std::string& relativePath) const
    {
        const fs::path copy = dir / relativePath;
        // A path is copied at its first use only, so both devices of a test can run the same
        // launchd_sim file.
        if (!fs::exists(copy)) {
            fs::create_directories(copy.parent_path());
            fs::copy_file(testing::idleProgram(), copy);
        }
        return copy.string();
    }
};

// The processes of these trees that run an executable of `dir`, by pid, with their executables' file names.
std::map<pid_t, std::string> treesOf(const std::vector<std::unique_ptr<ChildProcess>>& roots, const fs::path& dir)
{
    // Each process tells only its parent, so the relation is turned round first and then walked
    // down from the roots. A process that has ended since allPids has no info and is left out.
    std::map<pid_t, std::vector<pid_t>> children;
    for (const pid_t pid : Procs::allPids())
        if (const auto info = Procs::info(pid))
            children[info->parent].push_back(pid);
    std::map<pid_t, std::string> found;
    std::vector<pid_t> stack;
    for (const auto& root : roots)
        stack.push_back(root->pid());
    while (!stack.empty()) {
        const pid_t pid = stack.back();
        stack.pop_back();
        // A shell that has not yet become its program has a path outside dir: it is not counted,
        // but its children are still visited.
        if (const auto path = Procs::path(pid); path && path->starts_with(dir.string()))
            found[pid] = fs::path(*path).filename().string();
        stack.insert(stack.end(), children[pid].begin(), children[pid].end());
    }
    return found;
}

// Two processes of one name count once here, so the number of pids has to be checked apart. A pid
// that is missing from names makes at() throw, which fails the test if the scan reports a
// stranger.
std::set<std::string> namesOf(const std::vector<pid_t>& pids, const std::map<pid_t, std::string>& names)
{
    std::set<std::string> found;
    for (const pid_t pid : pids)
        found.insert(names.at(pid));
    return found;
}

// Simulator work is this machine's only: a device runs the machine's own launchd_sim, and a preview host, the
// Simulator app or SimMetalHost counts when it lies in the machine. Another machine's are nobody's to pause.
TEST(BackgroundWork, DeviceTreesOfThisMachineAreSimulatorsExceptTheServiceAndPreviewsOutsideThemArePreviews)
{
    Executables exe;
    testing::ScopedEnv root("QUORVELLO_ROOT", (exe.dir / "machine").string());
    // The quotes keep a path with spaces one word for the shell, and the trailing ampersand lets
    // the pieces be joined in front of the final exec.
    const auto inBackground = [&](const std::string& path) { return "'" + exe[path] + "' & "; };
    // Each device's launchd_sim is the shell that started its children and then became launchd_sim, so they are its
    // children, as on a Mac; SpringBoard has a child of its own.
    const std::string springBoard = "/bin/sh -c \"'" + exe["machine/sim/MobileSafari"] + "' & exec '"
                                    + exe["machine/sim/SpringBoard"] + "'\" & ";
    std::vector<std::unique_ptr<ChildProcess>> roots;
    const auto device = [&](const std::string& launchdSim, const std::string& children) {
        roots.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", children + "exec '" + exe[launchdSim] + "'"}));
    };
    const std::string launchdSim = std::string(SystemPaths::launchdSim.named());
    // Six processes, SpringBoard's child MobileSafari included. PreviewShell is expected as a
    // simulator and not as a preview because it runs inside a device; CoreSimulatorService is
    // expected nowhere.
    device("machine" + launchdSim,
           inBackground("machine/sim/backboardd") + inBackground("machine/Xcode.app/Previews/PreviewShell")
               + springBoard + inBackground("machine/Library/CoreSimulator/CoreSimulatorService"));
    // Neither child is expected in the result, although both descend from a device's launchd_sim.
    device("machine" + launchdSim, inBackground("machine/sim/com.apple.CoreSimulator.SimDevice/bridge")
                                       + inBackground("machine/Xcode.app/SimulatorTrampoline.xpc/trampoline"));
    device("other" + launchdSim, inBackground("other/sim/backboardd"));
    // The right file name at another path than SystemPaths::launchdSim makes no device, so its
    // child does not count either.
    device("machine/opt/bin/launchd_sim", inBackground("machine/sim/lookalike"));
    // No device stands above these, so only their own paths can place them. The machine's
    // mcpbridge is what sets agentUsesXcode below.
    for (const std::string outside :
         {"machine/Xcode.app/Metal/SimMetalHost",
          "machine/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/Simulator",
          "machine/Xcode.app/Agents/XCPreviewAgent", "machine/CoreSimulator.framework/CoreSimulatorService",
          "machine/Xcode.app/Contents/Developer/usr/bin/mcpbridge", "other/Xcode.app/Metal/SimMetalHost",
          "other/Xcode.app/Agents/XCPreviewAgent"})
        roots.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{exe[outside]}));

    // The 20 are 6 and 3 for this machine's devices, 2 for the other machine's, 2 for the
    // lookalike and 7 started alone. The scan has to wait for them, since a shell before its exec
    // would still show its own path. The last snapshot stays in names for the comparisons.
    std::map<pid_t, std::string> names;
    ASSERT_TRUE(eventually([&] { return (names = treesOf(roots, exe.dir.path())).size() == 20; }))
        << names.size() << " of the 20 processes started";
    ProcessPass processes;
    processes.update();

    const auto found = BackgroundWork::scan(processes);
    EXPECT_EQ(found.simulatorDevices, 2);
    EXPECT_EQ(namesOf(found.simulators, names),
              (std::set<std::string>{"launchd_sim", "backboardd", "PreviewShell", "SpringBoard", "MobileSafari",
                                     "SimMetalHost", "Simulator"}));
    EXPECT_EQ(found.simulators.size(), 8u) << "both devices' launchd_sim; nothing of the other machine's";
    EXPECT_EQ(namesOf(found.previews, names), std::set<std::string>{"XCPreviewAgent"});
    EXPECT_EQ(found.previews.size(), 1u);
    EXPECT_TRUE(found.agentUsesXcode);
    EXPECT_FALSE(found.testsRunning);
}

TEST(BackgroundWork, TestRunnersAndBuildToolsMeanTestsRunAndTheBridgeMeansAnAgentDrivesXcode)
{
    struct Case {
        std::string path;
        bool tests;
        bool xcode;
    };
    // The file name has to fit as a whole: MyAppUITests-Runner counts, but Runner and
    // xcodebuild-wrapper do not. For mcpbridge the folder matters too, so the one in
    // /usr/local/bin is not Xcode's.
    const Case cases[] = {
        {"/Users/a/Library/Developer/Xcode/DerivedData/MyAppUITests-Runner.app/Contents/MacOS/MyAppUITests-Runner",
         true, false},
        {"/Applications/Xcode.app/Contents/Developer/usr/bin/xcodebuild", true, false},
        {"/Applications/Xcode.app/Contents/Developer/usr/bin/xctest", true, false},
        {"/usr/local/bin/Runner", false, false},
        {"/usr/local/bin/xcodebuild-wrapper", false, false},
        {"/Applications/Xcode-beta.app/Contents/Developer/usr/bin/mcpbridge", false, true},
        {"/usr/local/bin/mcpbridge", false, false},
    };
    for (const Case& each : cases) {
        FakeProcessTable table;
        table.processes[42].path = each.path;
        // A second process without a path, which the scan has to pass over in every case.
        table.processes[43].path = std::nullopt;
        ScopedHost host({.processes = &table});
        ProcessPass processes;
        processes.update();
        const auto found = BackgroundWork::scan(processes);
        EXPECT_EQ(found.testsRunning, each.tests) << each.path;
        EXPECT_EQ(found.agentUsesXcode, each.xcode) << each.path;
        EXPECT_EQ(found.simulatorDevices, 0) << each.path;
    }
}

TEST(BackgroundWork, AudioHoldersAreNamedByTheScanThenByPathThenByNumberAndCoreaudiodIsNone)
{
    testing::TempMachine machine;
    Executables exe;
    ChildProcess browser({exe["Browser.app/Contents/MacOS/Browser"]});
    ChildProcess helper({exe["Browser.app/Contents/Frameworks/Browser Helper.app/Contents/MacOS/Browser Helper"]});
    ChildProcess player({exe["bin/player"]});
    ChildProcess recorder({exe["bin/recorder"]});
    ChildProcess daemon({exe["usr/sbin/coreaudiod"]});
    // The process is over when the block ends, which leaves a pid that has no path to be named by.
    pid_t ended = 0;
    {
        ChildProcess gone;
        ended = gone.pid();
    }
    // A failed ASSERT_EQ leaves only this lambda, and the test goes on with the next call.
    const auto add = [&](pid_t holder, std::vector<std::string> extra, const std::string& name = "Playing audio") {
        std::vector<std::string> args = {"assertion", "add", std::to_string(holder), "PreventUserIdleSystemSleep",
                                         name};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = machine.control(args);
        ASSERT_EQ(result.code, 0) << result.out;
    };
    // The process that an assertion is made on behalf of is the holder: the helper is listed and
    // the browser is not, though the names passed in hold both.
    add(browser.pid(), {"--on-behalf", std::to_string(helper.pid()), "--resource", "audio-out"});
    // Nothing else names the ended process, so its entry shows that audio-out-spdif counts like
    // audio-out.
    add(browser.pid(), {"--on-behalf", std::to_string(ended), "--resource", "audio-out-spdif"});
    // The test's own process is expected to be left out, as are coreaudiod and process 1 below.
    add(browser.pid(), {"--on-behalf", std::to_string(::getpid()), "--resource", "audio-out"});
    add(player.pid(), {"--resource", "audio-in", "--resource", "audio-out"});
    add(recorder.pid(), {"--resource", "audio-in"});
    add(daemon.pid(), {"--resource", "audio-out"});
    add(browser.pid(), {"--on-behalf", "1", "--resource", "audio-out"});
    // Named by the system's audio context, without resources.
    add(recorder.pid(), {}, "com.apple.audio.context.preventuseridlesleep");

    const std::map<pid_t, std::string> expected = {{helper.pid(), "Renderer"},
                                                   {ended, "pid " + std::to_string(ended)},
                                                   {player.pid(), "player"},
                                                   {recorder.pid(), "recorder"}};
    EXPECT_EQ(BackgroundWork::audioHolders({{helper.pid(), "Renderer"}, {browser.pid(), "Browser"}}), expected);

    // A failed query gives an empty map, the same as when nothing holds audio.
    machine.control({"knob", "assertion.query", "fail"});
    EXPECT_TRUE(BackgroundWork::audioHolders({}).empty());
}

TEST(AppClasses, AgentServicesAreNamedInAnyLetterCase)
{
    for (const char* name : {"Docker Desktop", "docker", "ORBSTACK", "Ollama", "LM Studio", "lm studio 0.3",
                             "Postgres.app", "Another Redis Desktop Manager", "UTM", "Parallels Desktop"})
        EXPECT_TRUE(AppClasses::isAgentService(name)) << name;
    // A name cut short, such as Dock or Postgre, does not match, and neither does LMStudio without
    // its space, while "lm studio 0.3" with more text after the name does.
    for (const char* name : {"Dock", "Safari", "LMStudio", "", "Postgre"})
        EXPECT_FALSE(AppClasses::isAgentService(name)) << name;
}

} // namespace
} // namespace quorvello
