/*
 * Checks when config.json is copied aside and under which name. Config::setAsideIfBroken leaves
 * the original in place and returns the copy's name, or nothing if it made no copy. The clock
 * moves only when a test advances it, so the seconds in the name are known beforehand.
 */
#include "platform/Config.h"

#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/StateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

using testing::readText;
using testing::TempHome;
using testing::writeText;

using namespace std::chrono_literals;

struct SetAside : ::testing::Test {
    TempHome home;
    // 1740830400 seconds since 1970.
    VirtualLoop clock{*IsoTime::parse("2025-03-01T12:00:00Z")};
    // Declared after the clock, so it is destroyed before the clock it points to.
    ScopedHost host{{.clock = &clock}};
    const StateFiles::Path config = StateFiles::file("config.json");
    const StateFiles::Path copy = StateFiles::file("config.broken-1740830400.json");
};

TEST_F(SetAside, KeepsAFileThatIsNoJsonObjectUnderTheTime)
{
    for (const char* text : {"[1, 2]", "", "mode = on", "\"on\""}) {
        // The time does not move between rounds, so the previous copy would still hold the name
        // and the next call would return nothing.
        std::filesystem::remove(copy);
        writeText(config, text);
        EXPECT_EQ(Config::setAsideIfBroken(), "config.broken-1740830400.json") << text;
        EXPECT_EQ(readText(copy), text);
        EXPECT_EQ(readText(config), text) << "the caller replaces it";
    }
}

TEST_F(SetAside, LeavesObjectsAndMissingFilesAlone)
{
    EXPECT_EQ(Config::setAsideIfBroken(), std::nullopt);
    // A mistyped value inside an object does not make the file broken.
    for (const char* text : {"{}", "{\"mode\": 5}"}) {
        writeText(config, text);
        EXPECT_EQ(Config::setAsideIfBroken(), std::nullopt) << text;
    }
    // Only config.json itself is in the folder, so no copy was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(StateFiles::dir()), {}), 1);
}

TEST_F(SetAside, NeverOverwritesAnEarlierCopy)
{
    writeText(config, "[1]");
    ASSERT_TRUE(Config::setAsideIfBroken());
    writeText(config, "[2]");
    EXPECT_EQ(Config::setAsideIfBroken(), std::nullopt) << "the same second";
    EXPECT_EQ(readText(copy), "[1]");

    clock.advance(1s);
    EXPECT_EQ(Config::setAsideIfBroken(), "config.broken-1740830401.json");
}

} // namespace
} // namespace quorvello
