/*
 * Checks that PowerModeRestore::parse accepts a saved setting only in a strict form, and gives
 * nothing for any other text in the table.
 */
#include "platform/PowerModeRestore.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(PowerModeRestore, OnlyWhatPmsetsRuleTakesIsARecord)
{
    struct Case {
        const char* text;
        std::optional<PowerModeSetting> setting;
    };
    // powermode goes from 0 to 2, lowpowermode from 0 to 1. Blanks around the two words are fine,
    // but a sign, a leading zero, a further word or a capital letter spoils the record.
    const Case cases[] = {
        {"powermode 0", PowerModeSetting{"powermode", 0}},
        {"powermode 2", PowerModeSetting{"powermode", 2}},
        {"lowpowermode 1", PowerModeSetting{"lowpowermode", 1}},
        {" lowpowermode\t0\n", PowerModeSetting{"lowpowermode", 0}},
        {"powermode 3", std::nullopt},
        {"lowpowermode 2", std::nullopt},
        {"powermode -1", std::nullopt},
        {"powermode 01", std::nullopt},
        {"powermode +1", std::nullopt},
        {"powermode 1 -a", std::nullopt},
        {"powermode;reboot 1", std::nullopt},
        {"disablesleep 0", std::nullopt},
        {"Powermode 1", std::nullopt},
        {"powermode", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PowerModeRestore::parse(c.text), c.setting) << '"' << c.text << '"';
}

} // namespace
} // namespace quorvello
