#include "host/linux/LinuxServices.h"

#include "core/VirtualLoop.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::TempMachine;

using namespace std::chrono_literals;

TEST(LinuxServices, ReadTheEmulatedMachineAsItIsNow)
{
    TempMachine machine;
    LinuxPowerManagement power;
    LinuxBatteryController battery;
    LinuxDisplayConfiguration displays;
    LinuxSysctl sysctl;

    EXPECT_EQ(power.rootDomain("SleepDisabled"), Json(false));
    EXPECT_EQ(power.rootDomain("NoSuchKey"), std::nullopt);
    ASSERT_EQ(machine.control({"set", "/rootDomain/AppleClamshellState", "null"}).code, 0);
    EXPECT_EQ(power.rootDomain("AppleClamshellState"), std::nullopt);

    auto controller = battery.properties();
    ASSERT_TRUE(controller);
    EXPECT_EQ((*controller)["CurrentCapacity"], 4000);
    ASSERT_EQ(machine.control({"battery", "none"}).code, 0);
    EXPECT_EQ(battery.properties(), std::nullopt);

    ASSERT_EQ(machine.control({"display", "attach"}).out, "2\n");
    ASSERT_EQ(machine.control({"display", "off", "1"}).code, 0);
    const std::vector<ListedDisplay> both{{1, true}, {2, false}};
    EXPECT_EQ(displays.onlineDisplays(), both);
    EXPECT_EQ(displays.screens(), (std::vector<ListedDisplay>{{2, false}}));

    EXPECT_EQ(sysctl.wakeTime(), std::nullopt) << "not woken since boot";
    ASSERT_EQ(machine.control({"set", "/sleep/lastWake", "1700000123.5"}).code, 0);
    EXPECT_EQ(sysctl.wakeTime(), 1700000123.5);
}

TEST(LinuxServices, WithoutAMachineThereIsNothing)
{
    TempDir empty;
    ScopedEnv root("QUORVELLO_ROOT", empty.path().string());
    EXPECT_EQ(LinuxPowerManagement().rootDomain("SleepDisabled"), std::nullopt);
    EXPECT_EQ(LinuxBatteryController().properties(), std::nullopt);
    EXPECT_EQ(LinuxDisplayConfiguration().onlineDisplays(), std::nullopt);
    EXPECT_TRUE(LinuxDisplayConfiguration().screens().empty());
    EXPECT_EQ(LinuxThermalMonitor().thermalState(), ThermalState::nominal);
    EXPECT_EQ(LinuxSysctl().wakeTime(), std::nullopt);
}

TEST(LinuxServices, TheThermalStateAndItsChangesComeFromTheMachine)
{
    TempMachine machine;
    VirtualLoop loop;
    LinuxThermalMonitor thermal;
    int notices = 0;
    auto registration = thermal.watchThermalState(loop, [&] { ++notices; });
    ASSERT_TRUE(registration);
    EXPECT_EQ(thermal.thermalState(), ThermalState::nominal);

    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    loop.waitFor([] { return false; }, 300ms);
    EXPECT_EQ(notices, 0) << "the lid is no thermal change";
    ASSERT_EQ(machine.control({"thermal", "serious"}).code, 0);
    ASSERT_TRUE(loop.waitFor([&] { return notices > 0; }, 5s));
    loop.waitFor([] { return false; }, 300ms);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(thermal.thermalState(), ThermalState::serious);

    for (auto [word, state] : {std::pair{"fair", ThermalState::fair}, {"critical", ThermalState::critical},
                               {"nominal", ThermalState::nominal}}) {
        ASSERT_EQ(machine.control({"thermal", word}).code, 0);
        EXPECT_EQ(thermal.thermalState(), state) << word;
    }
    ASSERT_EQ(machine.control({"set", "/thermalState", "\"scorching\""}).code, 0);
    EXPECT_EQ(thermal.thermalState(), ThermalState::nominal) << "a word it does not know";

    registration.reset();
    notices = 0;
    ASSERT_EQ(machine.control({"thermal", "critical"}).code, 0);
    loop.waitFor([] { return false; }, 300ms);
    EXPECT_EQ(notices, 0);
}

} // namespace
} // namespace quorvello
