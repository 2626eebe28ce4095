// The start of a lid-closed session with a booted simulator device: every change in its order, the devices shut
// down last, and when they are left alone.
#include "lidclosed/ClosedSessionTest.h"

#include "machine/Simulators.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/PowerModeRestore.h"
#include "platform/StateFiles.h"
#include "platform/TimeMachine.h"
#include "support/Eventually.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ClosedSessionTest;
using testing::eventually;
using testing::readText;
using Events = std::vector<std::string>;

struct SimulatorsTest : ClosedSessionTest {
    // Boots a device; its process is among the test's own.
    void boot(const std::string& name)
    {
        control({"simulator", "boot", name});
        own.mine.push_back(Simulators::list(machine.state()).back().pid);
    }
    bool booted() const
    {
        const auto devices = Simulators::list(machine.state());
        return std::ranges::any_of(devices, [](const Simulators::Device& device) { return device.booted; });
    }
    // The children of this process that it has not collected yet, other than its own listed ones: what the engine
    // started and has not seen end.
    std::set<pid_t> uncollected() const
    {
        std::set<pid_t> found;
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            for (pid_t pid = 0; children >> pid;)
                found.insert(pid);
        }
        for (const pid_t pid : own.mine)
            found.erase(pid);
        return found;
    }
};

TEST_F(SimulatorsTest, ClosingWhileHeldMakesEveryChangeInItsOrderAndShutsSimulatorsDownLast)
{
    Config config;
    config.preset = Preset::longest;
    config.screenOffNoLock = true;
    config.pauseTimeMachine = true;
    config.shutDownSimulators = true;
    boot("iPhone");
    auto engine = held(config);
    auto& app = launch("Mail");
    lid(true);
    // Once the command has ended, its change is in the events log too.
    ASSERT_TRUE(eventually([&] { return !booted() && uncollected().empty(); }));
    EXPECT_EQ(machine.events(), (Events{"lid closed", "assertions changed", "brightness 1 0", "display 1 off",
                                        "low power mode on", "automatic backups off", "simulator iPhone shut down"}));
    EXPECT_TRUE(app.stopSent());
    EXPECT_EQ(readText(Brightness::marker()), "0.75");
    EXPECT_EQ(readText(DisplayPower::marker()), "1");
    EXPECT_EQ(readText(PowerModeRestore::marker()), "lowpowermode 0");
    EXPECT_TRUE(TimeMachine::paused());
    EXPECT_TRUE(engine->screenOff.get());
    ASSERT_TRUE(engine->receipt.get());
    EXPECT_EQ(engine->receipt.get()->closedAt, now());
    EXPECT_EQ(engine->receipt.get()->openedAt, std::nullopt);
    EXPECT_EQ(engine->sessionWh.get(), 0);
    EXPECT_EQ(engine->lastSavingSample.get(), now());
}

// The devices are shut down only when they are booted, and not under Full Speed, while tests run, or while an agent
// drives Xcode.
TEST_F(SimulatorsTest, DevicesAreLeftAloneUnderFullSpeedWithoutOneWhileTestsRunOrWhileAnAgentDrivesXcode)
{
    // xcrun only writes down how it was called.
    const std::string calls = machine.root() + "/xcrun-calls";
    fs::remove(machine.path("/usr/bin/xcrun"));
    testing::writeText(machine.path("/usr/bin/xcrun"), "#!/bin/sh\necho \"$*\" >> '" + calls + "'\n",
                       fs::perms(0755));
    struct Case {
        const char* what;
        Preset preset;
        bool device;
        // A process that runs meanwhile, by its path under a folder of the test's.
        const char* running;
        bool shutDown;
    };
    const Case cases[] = {
        {"a booted device", Preset::balanced, true, nullptr, true},
        {"Full Speed", Preset::speed, true, nullptr, false},
        {"no booted device", Preset::balanced, false, nullptr, false},
        {"tests running", Preset::balanced, true, "xcodebuild", false},
        {"an agent driving Xcode", Preset::balanced, true, "Xcode.app/Contents/Developer/usr/bin/mcpbridge", false},
    };
    for (const Case& c : cases) {
        Config config;
        config.preset = c.preset;
        config.shutDownSimulators = true;
        if (c.device)
            boot("iPhone");
        std::unique_ptr<ChildProcess> running;
        if (c.running) {
            const fs::path program = applications / c.running;
            fs::create_directories(program.parent_path());
            fs::copy_file(testing::idleProgram(), program, fs::copy_options::overwrite_existing);
            running = std::make_unique<ChildProcess>(std::vector<std::string>{program.string()});
            own.mine.push_back(running->pid());
        }
        auto engine = held(config);
        lid(true);
        ASSERT_TRUE(eventually([&] { return uncollected().empty(); })) << c.what;
        EXPECT_EQ(fs::exists(calls) ? readText(calls) : "", c.shutDown ? "simctl shutdown all\n" : "") << c.what;

        lid(false);
        control({"simulator", "shutdown", "all"});
        fs::remove(calls);
        own.mine.clear();
    }
}

} // namespace
} // namespace quorvello
