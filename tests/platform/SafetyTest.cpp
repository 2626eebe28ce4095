/*
 * Saves Safety records to safety.json and loads them back, then writes the file by hand to see
 * which texts load() accepts. The heat guard and battery floor are required, while onlyOnPower may
 * be missing and is left out of the file when unset. One bad value voids the whole record, so a
 * caller gets no partly filled one.
 */
#include "platform/Safety.h"

#include "platform/StateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::readText;
using testing::TempHome;
using testing::writeText;

TEST(Safety, RoundTripsAndWritesOnlyTheKeysItHas)
{
    TempHome home;
    EXPECT_FALSE(Safety::load()) << "no record yet";

    Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = {}}.save();
    EXPECT_EQ(Json::parse(readText(StateFiles::file("safety.json"))),
              Json::parse(R"({"heatGuard": true, "batteryFloor": 30})"));
    EXPECT_EQ(Safety::load(), (Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = {}}));

    const Safety strict{.heatGuard = false, .batteryFloor = 15, .onlyOnPower = true};
    strict.save();
    EXPECT_EQ(Safety::load(), strict);
}

TEST(Safety, ARecordWithoutItsRequiredValuesIsNone)
{
    TempHome home;
    for (const char* text : {R"({"heatGuard": true})", R"({"batteryFloor": 20})",
                             R"({"heatGuard": 1, "batteryFloor": 20})", R"({"heatGuard": true, "batteryFloor": 20.5})",
                             R"({"heatGuard": true, "batteryFloor": 20, "onlyOnPower": "yes"})", "[]", "{"}) {
        writeText(StateFiles::file("safety.json"), text);
        EXPECT_FALSE(Safety::load()) << text;
    }
    // 20.0 is taken as the whole number 20, whereas 20.5 above is refused. A null onlyOnPower
    // reads as unset, whereas a string there voids the record.
    writeText(StateFiles::file("safety.json"), R"({"heatGuard": false, "batteryFloor": 20.0, "onlyOnPower": null})");
    EXPECT_EQ(Safety::load(), (Safety{.heatGuard = false, .batteryFloor = 20, .onlyOnPower = {}}));
}

} // namespace
} // namespace quorvello
