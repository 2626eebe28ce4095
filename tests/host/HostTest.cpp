/*
 * Checks that a host scope replaces only the services it names and puts the earlier ones back as
 * it ends, and that a fake's callbacks stop with their registrations, even when one is ended
 * during a notification.
 */
#include "host/Host.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(Host, ScopesReplaceWhatTheyAreGivenAndPutItBack)
{
    const Host defaults = Host::current();
    ASSERT_TRUE(defaults.clock && defaults.powerManagement && defaults.batteryController &&
                defaults.displayConfiguration && defaults.network);

    FakeBatteryController battery;
    FakeBatteryController otherBattery;
    VirtualLoop clock;
    {
        ScopedHost outer({.batteryController = &battery});
        EXPECT_EQ(Host::current().batteryController, &battery);
        EXPECT_EQ(Host::current().powerManagement, defaults.powerManagement);
        {
            // Names the battery controller again but the clock for the first time, so its end must
            // bring back the outer scope's battery and the default clock.
            ScopedHost inner({.clock = &clock, .batteryController = &otherBattery});
            EXPECT_EQ(Host::current().batteryController, &otherBattery);
            EXPECT_EQ(Host::current().clock, &clock);
        }
        EXPECT_EQ(Host::current().batteryController, &battery);
        EXPECT_EQ(Host::current().clock, defaults.clock);
    }
    EXPECT_EQ(Host::current().batteryController, defaults.batteryController);
}

TEST(Host, FakeNotificationsStopWithTheirRegistration)
{
    FakeNotifications<int> notifications;
    std::vector<int> seen;
    auto first = notifications.add([&](int n) { seen.push_back(n); });
    std::unique_ptr<Registration> second;
    // A callback that ends another registration while a notification is being sent.
    second = notifications.add([&](int n) { seen.push_back(-n); });
    auto ender = notifications.add([&](int) { second.reset(); });
    // The callbacks run in the order they were added: 1 and -1 are recorded before the third ends
    // the second registration. The next send therefore records only 2.
    notifications.send(1);
    notifications.send(2);
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 2}));
    first.reset();
    ender.reset();
    EXPECT_EQ(notifications.registered(), 0u);
}

} // namespace
} // namespace quorvello
