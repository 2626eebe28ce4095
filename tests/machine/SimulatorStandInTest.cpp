// The simulator devices of the machine and `xcrun simctl`. A booted device is a real process named as a Mac's, which
// a lid-closed session finds by its name, so this test takes turns with the others that run or look for such ones.
#include "machine/Simulators.h"
#include "platform/Procs.h"
#include "support/Eventually.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::eventually;
using testing::readText;
using testing::TempMachine;

TEST(SimulatorStandIn, SimctlShutsDownBootedDevices)
{
    TempMachine machine;
    ASSERT_EQ(machine.control({"simulator", "boot", "iPhone"}).code, 0);
    auto devices = Simulators::list(machine.state());
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_TRUE(devices[0].booted);
    EXPECT_EQ(Procs::info(devices[0].pid)->name, "launchd_sim");
    EXPECT_EQ(Procs::path(devices[0].pid), machine.path(Simulators::launchdSimPath));

    EXPECT_EQ(machine.run("/usr/bin/xcrun", {"simctl", "shutdown", "all"}).code, 0);
    EXPECT_FALSE(Simulators::list(machine.state())[0].booted);
    const std::string stat = "/proc/" + std::to_string(devices[0].pid) + "/stat";
    EXPECT_TRUE(eventually([&] {
        return !Procs::isSame(devices[0].pid, devices[0].pidStart) || readText(stat).find(") Z ") != std::string::npos;
    }));
    EXPECT_EQ(machine.run("/usr/bin/xcrun", {"simctl", "shutdown", "iPhone"}).code, 149);
    EXPECT_EQ(machine.run("/usr/bin/xcrun", {"swift"}).code, 72);
}

} // namespace
} // namespace quorvello
