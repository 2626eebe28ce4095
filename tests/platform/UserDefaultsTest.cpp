#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

// Values that change often and matter little stay in memory until the next write: a value stored at once takes them
// along, and so does the write of the kept values, which writes nothing when they are stored already.
TEST(UserDefaults, KeptValuesReachTheFileWithTheNextWrite)
{
    TempHome home;
    const auto inFile = [](const char* key) -> std::optional<Json> {
        const auto text = testing::readText(UserDefaults::file());
        const auto values = JsonText::parse(text);
        return values && values->contains(key) ? std::optional(values->at(key)) : std::nullopt;
    };
    EXPECT_TRUE(UserDefaults::writeKept()) << "nothing kept";
    EXPECT_FALSE(std::filesystem::exists(UserDefaults::file()));

    UserDefaults::keep("fullWh", 61.5);
    EXPECT_EQ(UserDefaults::value("fullWh"), Json(61.5));
    EXPECT_FALSE(std::filesystem::exists(UserDefaults::file()));
    ASSERT_TRUE(UserDefaults::set("panelTab", "apps"));
    EXPECT_EQ(inFile("fullWh"), Json(61.5));
    EXPECT_EQ(inFile("panelTab"), Json("apps"));

    UserDefaults::keep("fullWh", 62);
    UserDefaults::keep("openDraw", 8.25);
    EXPECT_EQ(inFile("fullWh"), Json(61.5));
    ASSERT_TRUE(UserDefaults::writeKept());
    EXPECT_EQ(inFile("fullWh"), Json(62));
    EXPECT_EQ(inFile("openDraw"), Json(8.25));

    // Kept again as stored: the file is not replaced.
    struct stat before{};
    ASSERT_EQ(::stat(UserDefaults::file().c_str(), &before), 0);
    UserDefaults::keep("fullWh", 62);
    ASSERT_TRUE(UserDefaults::writeKept());
    struct stat after{};
    ASSERT_EQ(::stat(UserDefaults::file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(UserDefaults, AFileThatIsNoObjectHoldsNothingAndIsReplacedWhole)
{
    TempHome home;
    writeText(UserDefaults::file(), "[1, 2]");
    EXPECT_EQ(UserDefaults::value("0"), std::nullopt);
    ASSERT_TRUE(UserDefaults::set("openDraw", 7));
    EXPECT_EQ(UserDefaults::value("openDraw"), Json(7));
}

// A folder where the file should be cannot be written; a text that is no JSON (a hand edit that lost its closing
// brace) holds values nobody knows, so it is not written over. Either way the values wait in memory.
TEST(UserDefaults, AFileThatCannotBeWrittenOrHoldsNoJsonKeepsTheValuesInMemory)
{
    const std::string noJson = "{\"onboardingDone\": true, \"fullWh\": 50\n";
    for (const bool folderInTheWay : {true, false}) {
        SCOPED_TRACE(folderInTheWay ? "a file where the folder belongs" : "a text that is no JSON");
        TempHome home;
        if (folderInTheWay)
            writeText(home.path() / "Library" / "Preferences", "a file where the folder belongs");
        else
            writeText(UserDefaults::file(), noJson);
        EXPECT_FALSE(UserDefaults::set("fullWh", 60));
        EXPECT_EQ(UserDefaults::value("fullWh"), Json(60)) << "kept for a later write";
        UserDefaults::keep("openDraw", 9);
        EXPECT_FALSE(UserDefaults::writeKept());
        EXPECT_EQ(UserDefaults::value("openDraw"), Json(9));
        if (!folderInTheWay) {
            EXPECT_EQ(testing::readText(UserDefaults::file()), noJson);
        }
    }
}

} // namespace
} // namespace quorvello
