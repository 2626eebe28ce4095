/*
 * Checks how PowerMode finds the battery's power setting in the text that pmset lists, and then
 * asks for it on the emulated machine. The parser is tried on listings written out here; battery()
 * is tried with a changed setting, a failing listing and a machine without a battery.
 */
#include "platform/PowerMode.h"

#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempMachine;

// One listing and the setting expected from it; no value means that none is to be found.
struct ListingCase {
    const char* what;
    std::string listing;
    std::optional<PowerModeSetting> expected;
};

TEST(PowerMode, FindsTheBatterySectionsSetting)
{
    const std::string battery = "Battery Power:\n"
                                " Sleep On Power Button 1\n"
                                " lowpowermode         1\n"
                                " standby              1\n"
                                " displaysleep         2\n";
    // Holds both settings with 0, while the battery sections paired with it say 1, so a value read
    // from the wrong section shows.
    const std::string ac = "AC Power:\n"
                           " Sleep On Power Button 1\n"
                           " powermode            0\n"
                           " lowpowermode         0\n"
                           " displaysleep         10\n";
    // A setting counts when it stands below the battery heading and before the next one, in
    // whichever order the sections come. Names must match whole, so lowpowermodes is passed over.
    // A line with "on" or no value does not end the search: the powermode line after it is still
    // found.
    const std::vector<ListingCase> cases = {
        {"battery first", battery + ac, PowerModeSetting{"lowpowermode", 1}},
        {"battery after AC",
         "System-wide power settings:\n SleepDisabled\t\t1\n" + ac + "Battery Power:\n powermode            1\n",
         PowerModeSetting{"powermode", 1}},
        {"tabs and trailing blanks", "  Battery Power:  \n\tpowermode\t\t2 \t\n", PowerModeSetting{"powermode", 2}},
        {"empty lines", "\n\nBattery Power:\n\n \t \n lowpowermode 0\n", PowerModeSetting{"lowpowermode", 0}},
        {"a value that is no number is skipped",
         "Battery Power:\n lowpowermode         on\n lowpowermode\n powermode            1\n",
         PowerModeSetting{"powermode", 1}},
        {"no battery section", ac, std::nullopt},
        {"the setting only in another section", ac + "Battery Power:\n standby 1\n", std::nullopt},
        {"the setting before any section", " lowpowermode 1\n" + ac, std::nullopt},
        {"a longer name is another setting", "Battery Power:\n lowpowermodes 1\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PowerMode::batterySetting(c.listing), c.expected) << c.what;
}

TEST(PowerMode, AsksThePowerManager)
{
    TempMachine machine;
    // The emulated machine starts with low power mode off.
    EXPECT_EQ(PowerMode::battery(), (PowerModeSetting{"lowpowermode", 0}));
    // Set through the machine's own pmset, so the next call has to ask again instead of repeating
    // its first answer.
    ASSERT_EQ(machine.run("/usr/bin/pmset", {"-b", "lowpowermode", "1"}).code, 0);
    EXPECT_EQ(PowerMode::battery(), (PowerModeSetting{"lowpowermode", 1}));
    ASSERT_EQ(machine.control({"knob", "pmset.custom", "fail"}).code, 0);
    EXPECT_EQ(PowerMode::battery(), std::nullopt);
    ASSERT_EQ(machine.control({"knob", "pmset.custom", "clear"}).code, 0);
    ASSERT_EQ(machine.control({"battery", "none"}).code, 0);
    // pmset works again by now, so it is the missing battery that leaves nothing to report.
    EXPECT_EQ(PowerMode::battery(), std::nullopt);
}

} // namespace
} // namespace quorvello
