// The screen-lock grace period as the key bag gives it: seconds only from a non-empty dictionary with a number under
// "GracePeriod"; anything else is not known.
#include "platform/LockSetting.h"

#include "host/Fakes.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(LockSetting, TheGracePeriodIsTheNumberUnderItsKeyAndOtherwiseNotKnown)
{
    FakeKeyBag keyBag;
    ScopedHost host({.keyBag = &keyBag});
    struct Case {
        std::optional<Json> info;
        std::optional<std::int64_t> seconds;
    };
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

} // namespace
} // namespace quorvello
