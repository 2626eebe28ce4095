/*
 * Draws a hundred random UUIDs and matches each against the version 4 pattern in upper-case hex;
 * the set drops duplicates, so a repeat would leave fewer than 100.
 */
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quorvello {
namespace {

TEST(Uuid, RandomVersionFourInCanonicalUpperCase)
{
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = Uuid::random();
        EXPECT_TRUE(std::regex_match(uuid, canonical)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace quorvello
