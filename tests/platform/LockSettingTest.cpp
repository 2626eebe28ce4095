// The screen-lock grace period as the key bag gives it: seconds only from a non-empty dictionary with a number under
// "GracePeriod"; anything else is not known. And the text the settings show for it.
#include "platform/LockSetting.h"

#include "host/Fakes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quorvello {
namespace {

// One fake key bag serves all cases, with its dictionary swapped before each call, so an answer
// must not be remembered from the case before.
TEST(LockSetting, TheGracePeriodIsTheNumberUnderItsKeyAndOtherwiseNotKnown)
{
    FakeKeyBag keyBag;
    ScopedHost host({.keyBag = &keyBag});
    struct Case {
        std::optional<Json> info;
        std::optional<std::int64_t> seconds;
    };
    // Fractions are cut off, 59.9 giving 59, and a negative number passes through unchanged. A
    // string, Bool or null under the key is not a number, even where it looks like one. 1e300 does
    // not fit in 64 bits, and converting it would be undefined behaviour.
    const Case cases[] = {
        {Json{{"GracePeriod", 0}}, 0},
        {Json{{"GracePeriod", 300}, {"Other", true}}, 300},
        {Json{{"GracePeriod", 59.9}}, 59},
        {Json{{"GracePeriod", -5}}, -5},
        {std::nullopt, std::nullopt},
        {Json::object(), std::nullopt},
        {Json{{"Other", 300}}, std::nullopt},
        {Json{{"GracePeriod", "300"}}, std::nullopt},
        {Json{{"GracePeriod", true}}, std::nullopt},
        {Json{{"GracePeriod", nullptr}}, std::nullopt},
        {Json{{"GracePeriod", 1e300}}, std::nullopt},
        {Json::array({300}), std::nullopt},
        {Json(300), std::nullopt},
    };
    for (const Case& c : cases) {
        keyBag.info = c.info;
        EXPECT_EQ(LockSetting::gracePeriod(), c.seconds) << (c.info ? c.info->dump() : "nothing");
    }
}

TEST(LockSetting, DescribesTheGracePeriodInWholeUnitsRoundedDown)
{
    // The size picks the unit: seconds below 60, minutes below 3,600, hours below 86,400. Division
    // rounds down, so 119 is 1 minute and 86,399 is 23 hours. A full day or more, like anything
    // negative, reads as "Never"; the smallest 64-bit value is there because negating it would
    // overflow.
    const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
        {std::nullopt, "Unknown"},
        {0, "Immediately"},
        {1, "After 1 seconds"},
        {59, "After 59 seconds"},
        {60, "After 1 minutes"},
        {119, "After 1 minutes"},
        {3'599, "After 59 minutes"},
        {3'600, "After 1 hours"},
        {86'399, "After 23 hours"},
        {86'400, "Never"},
        {-5, "Never"},
        {std::numeric_limits<std::int64_t>::min(), "Never"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(LockSetting::describe(seconds), text) << (seconds ? std::to_string(*seconds) : "nothing");
}

} // namespace
} // namespace quorvello
