/*
 * Checks that a hold survives the way to JSON and back, and that reading refuses what does not
 * fit. Writing leaves out unset fields; reading gives no hold at all if a required field is
 * missing or a field has the wrong type or range.
 */
#include "platform/Hold.h"

#include "core/IsoTime.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

Time at(const char* iso)
{
    // Dereferences the parsed time unchecked, so `iso` must be a valid time.
    return *IsoTime::parse(iso);
}

TEST(Hold, WritesOnlyTheFieldsThatAreSet)
{
    Hold hold;
    hold.id = "1a2b3c4d";
    hold.reason = "Nightly build";
    hold.created = at("2025-03-01T21:04:05Z");
    const Json written = hold.toJson();
    // The whole object is compared, so an unset field written as null would fail too.
    EXPECT_EQ(written, (Json{{"id", "1a2b3c4d"}, {"reason", "Nightly build"}, {"created", "2025-03-01T21:04:05Z"}}));
    EXPECT_EQ(Hold::fromJson(written), hold);
}

TEST(Hold, ReadsBackEveryField)
{
    Hold hold;
    hold.id = "deadbeef";
    hold.reason = "Agent at work";
    hold.until = at("2025-03-01T23:04:05Z");
    hold.pid = 4242;
    hold.created = at("2025-03-01T21:04:05Z");
    hold.owner = 4000;
    // Needs more than 32 bits, so a narrower type on the way would change it.
    hold.pidStart = 1740862800123456;
    const Json written = hold.toJson();
    EXPECT_EQ(written.size(), 7u);
    EXPECT_EQ(written["until"], "2025-03-01T23:04:05Z");
    EXPECT_EQ(written["pidStart"], 1740862800123456u);
    EXPECT_EQ(Hold::fromJson(written), hold);
}

TEST(Hold, ReadsStrictly)
{
    const char* const base = R"("id": "1a2b3c4d", "reason": "x")";
    // Each text has one thing wrong. An owner of 3000000000 is above 2147483647, the largest
    // signed 32-bit number, and must not wrap to a negative one.
    for (const std::string& fields : {
             std::string(base),                                                // no "created"
             std::string(base) + R"(, "created": "yesterday")",
             std::string(base) + R"(, "created": 1740862800)",
             std::string(R"("id": 7, "reason": "x", "created": "2025-03-01T21:04:05Z")"),
             std::string(R"("reason": "x", "created": "2025-03-01T21:04:05Z")"),
             std::string(base) + R"(, "created": "2025-03-01T21:04:05Z", "pid": "42")",
             std::string(base) + R"(, "created": "2025-03-01T21:04:05Z", "pid": 1.5)",
             std::string(base) + R"(, "created": "2025-03-01T21:04:05Z", "owner": 3000000000)",
             std::string(base) + R"(, "created": "2025-03-01T21:04:05Z", "pidStart": -1)",
             std::string(base) + R"(, "created": "2025-03-01T21:04:05Z", "until": "soon")",
         }) {
        EXPECT_FALSE(Hold::fromJson(Json::parse("{" + fields + "}"))) << fields;
    }
    EXPECT_FALSE(Hold::fromJson(Json::array()));

    // For optional fields null means the same as a missing field.
    auto nulls = Hold::fromJson(Json::parse(
        R"({"id": "1a2b3c4d", "reason": "x", "created": "2025-03-01T21:04:05Z", "until": null, "pid": null})"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->until);
    EXPECT_FALSE(nulls->pid);
}

} // namespace
} // namespace quorvello
