/*
 * Checks how LidSensor finds the sensor and turns its raw report into an angle, first with a fake
 * whose report each case sets, then on the emulated machine. One LidSensor object is kept while
 * the reports change, so angle() has to read afresh on each call. Whether a device exists is asked
 * of newly made objects once opening is made to fail.
 */
#include "platform/LidSensor.h"

#include "host/Fakes.h"
#include "hostlinux/LinuxServices.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempMachine;

TEST(LidSensor, TheAngleIsTheLittleEndianNumberAfterTheReportId)
{
    struct Case {
        std::optional<std::vector<std::uint8_t>> report;
        std::optional<double> angle;
    };
    // The low byte comes first: 0x2C, 0x01 is 0x012C, or 300. 0x0168 is 360, the largest angle
    // taken, and 0x0169, or 361, is refused. Bytes after the third are ignored, while two bytes
    // are too few.
    const std::vector<Case> cases = {
        {std::vector<std::uint8_t>{0x01, 0x2C, 0x01}, 300},
        {std::vector<std::uint8_t>{0x01, 0x68, 0x01, 0, 0, 0, 0, 0}, 360},
        {std::vector<std::uint8_t>{0x01, 0x69, 0x01}, std::nullopt},
        {std::vector<std::uint8_t>{0x01, 0x90, 0x01}, std::nullopt},
        {std::vector<std::uint8_t>{0x01, 0x00, 0x00}, 0},
        {std::vector<std::uint8_t>{0x01, 0x2C}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    FakeLidAngleSensor fake;
    ScopedHost host{{.lidAngleSensor = &fake}};
    const LidSensor sensor;
    ASSERT_TRUE(sensor.hasDevice());
    for (const auto& c : cases) {
        fake.report = c.report;
        EXPECT_EQ(sensor.angle(), c.angle) << ::testing::PrintToString(c.report);
    }
}

TEST(LidSensor, WithoutTheSensorThereIsNoDeviceAndNoAngle)
{
    FakeLidAngleSensor fake;
    fake.present = false;
    // This report would decode to 110, so an angle taken despite the missing device would be
    // noticed.
    fake.report = std::vector<std::uint8_t>{1, 110, 0};
    ScopedHost host{{.lidAngleSensor = &fake}};
    const LidSensor sensor;
    EXPECT_FALSE(sensor.hasDevice());
    EXPECT_EQ(sensor.angle(), std::nullopt);
    // No read is even attempted once the device is known to be absent.
    EXPECT_EQ(fake.reads, 0);
}

TEST(LidSensor, OnLinuxTheEmulatedMachinesSensorIsRead)
{
    TempMachine machine;
    const LidSensor sensor;
    ASSERT_TRUE(sensor.hasDevice());
    // The emulated machine starts with its lid at 110 degrees.
    EXPECT_EQ(sensor.angle(), 110);
    ASSERT_EQ(machine.control({"lid", "angle", "300"}).code, 0);
    EXPECT_EQ(sensor.angle(), 300);
    ASSERT_EQ(machine.control({"lid", "report", "1", "44"}).code, 0);
    EXPECT_EQ(sensor.angle(), std::nullopt) << "a report of two bytes";
    ASSERT_EQ(machine.control({"knob", "lidSensor.read", "fail"}).code, 0);
    EXPECT_EQ(sensor.angle(), std::nullopt) << "a failed read";
    ASSERT_EQ(machine.control({"knob", "lidSensor.read", "clear"}).code, 0);
    ASSERT_EQ(machine.control({"set", "/lidSensor", "[1, 300, 0]"}).code, 0);
    EXPECT_EQ(sensor.angle(), std::nullopt) << "a record that holds no bytes";

    ASSERT_EQ(machine.control({"knob", "lidSensor.open", "fail"}).code, 0);
    // Opening happens in the constructor, so a new object is needed to see it fail.
    EXPECT_FALSE(LidSensor().hasDevice());
    ASSERT_EQ(machine.control({"knob", "lidSensor.open", "clear"}).code, 0);
    ASSERT_EQ(machine.control({"set", "/lidSensor", "null"}).code, 0);
    EXPECT_FALSE(LidSensor().hasDevice()) << "a machine without the sensor";
    // The object made while the sensor existed gives no angle either, now that its record is gone.
    EXPECT_EQ(sensor.angle(), std::nullopt);
}

} // namespace
} // namespace quorvello
