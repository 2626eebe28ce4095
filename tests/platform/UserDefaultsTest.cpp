#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempHome;
using testing::writeText;

TEST(UserDefaults, KeepsValuesUnderTheirKeysInTheHomesPreferences)
{
    TempHome home;
    EXPECT_EQ(UserDefaults::file(), home.path() / "Library/Preferences/com.zelmorand.Quorvello.json");
    EXPECT_EQ(UserDefaults::value("fullWh"), std::nullopt);

    ASSERT_TRUE(UserDefaults::set("fullWh", 52.5));
    ASSERT_TRUE(UserDefaults::set("powerUnclear", Json::array({"screen"})));
    ASSERT_TRUE(UserDefaults::set("fullWh", 60));
    EXPECT_EQ(UserDefaults::value("fullWh"), Json(60));
    EXPECT_EQ(UserDefaults::value("powerUnclear"), Json::array({"screen"}));
}

TEST(UserDefaults, AFileThatIsNoObjectHoldsNothingAndIsReplacedWhole)
{
    TempHome home;
    writeText(UserDefaults::file(), "[1, 2]");
    EXPECT_EQ(UserDefaults::value("0"), std::nullopt);
    ASSERT_TRUE(UserDefaults::set("openDraw", 7));
    EXPECT_EQ(UserDefaults::value("openDraw"), Json(7));
}

TEST(UserDefaults, AnUnwritableFolderReportsTheFailure)
{
    TempHome home;
    writeText(home.path() / "Library" / "Preferences", "a file where the folder belongs");
    EXPECT_FALSE(UserDefaults::set("fullWh", 60));
    EXPECT_EQ(UserDefaults::value("fullWh"), std::nullopt);
}

} // namespace
} // namespace quorvello
