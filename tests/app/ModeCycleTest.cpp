/*
 * Steps the mode through one full round and checks which service call each step makes. Going to
 * auto_ and to off applies changed settings and saves them, while going to on calls for staying
 * awake instead, so the applied list grows on the first and third steps only.
 */
#include "app/ModeCycle.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(ModeCycle, OffThenWhenBusyThenAlwaysUntilTurnedOffThenOff)
{
    VirtualLoop loop;
    RecordingServices services(loop);
    services.settings.mode = Mode::off;
    services.settings.batteryFloor = 33;

    EXPECT_EQ(ModeCycle::advance(services), Mode::auto_);
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_EQ(services.applied[0].first.mode, Mode::auto_);
    EXPECT_EQ(services.applied[0].first.batteryFloor, 33) << "only the mode changes";
    EXPECT_TRUE(services.applied[0].second) << "saved";

    EXPECT_EQ(ModeCycle::advance(services), Mode::on);
    // The whole list is compared, so this also proves that there was exactly one call.
    EXPECT_EQ(services.stayAwakeCalls, std::vector<std::optional<int>>{std::nullopt}) << "not a timed Always";
    EXPECT_EQ(services.applied.size(), 1u);

    EXPECT_EQ(ModeCycle::advance(services), Mode::off);
    ASSERT_EQ(services.applied.size(), 2u);
    EXPECT_EQ(services.applied[1].first.mode, Mode::off);
    EXPECT_TRUE(services.applied[1].second);
}

} // namespace
} // namespace quorvello
