#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(UserDefaults, AValueStoredAlreadyLeavesTheFileAsItIs)
{
    TempHome home;
    const auto file = [] {
        struct stat status{};
        EXPECT_EQ(::stat(UserDefaults::file().c_str(), &status), 0);
        return status.st_ino;
    };
    // A learned figure, which round-trips through the file's text to the same number.
    const double learned = 72.1 * 0.8 + 0.2 * 80.123456789;
    ASSERT_TRUE(UserDefaults::set("fullWh", learned));
    const auto written = file();
    ASSERT_TRUE(UserDefaults::set("fullWh", learned));
    EXPECT_EQ(file(), written);
    ASSERT_TRUE(UserDefaults::set("fullWh", learned + 0.001));
    EXPECT_NE(file(), written);
    EXPECT_EQ(UserDefaults::value("fullWh"), Json(learned + 0.001));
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
