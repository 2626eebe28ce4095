/*
 * Pins down how strictly JSON values become C++ values. Each text goes through Json::parse first,
 * so a reader is judged on the value the parser made of it, and gives an empty result where the
 * type does not match. The last test hands those same readers to the member lookups, which add the
 * cases of a null and of a missing member.
 */
#include "core/JsonRead.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorvello {
namespace {

Json parsed(const char* text)
{
    return Json::parse(text);
}

TEST(JsonRead, TakesWholeValuedNumbersThatFitTheType)
{
    EXPECT_EQ(JsonRead::whole<int>(parsed("7")), 7);
    EXPECT_EQ(JsonRead::whole<int>(parsed("7.0")), 7);
    // The value counts and not the spelling: an exponent is fine as long as the result is whole.
    EXPECT_EQ(JsonRead::whole<int>(parsed("1e3")), 1000);
    EXPECT_EQ(JsonRead::whole<int>(parsed("-2147483648")), INT32_MIN);
    EXPECT_EQ(JsonRead::whole<std::int64_t>(parsed("1e15")), 1'000'000'000'000'000);
    EXPECT_EQ(JsonRead::whole<std::uint64_t>(parsed("18446744073709551615")), UINT64_MAX);
    // The two integers lie one step outside the 32-bit range. Casting 1e300 to an integer would be
    // undefined behaviour, so the range has to be checked before converting.
    for (const char* text : {"7.5", "\"7\"", "true", "null", "[7]", "2147483648", "-2147483649", "1e300", "-1e300"})
        EXPECT_FALSE(JsonRead::whole<std::int32_t>(parsed(text))) << text;
    EXPECT_FALSE(JsonRead::whole<std::uint64_t>(parsed("-1")));
    // The largest uint64_t becomes 2^64 as a double, so a plain "not above the maximum" comparison
    // would accept this.
    EXPECT_FALSE(JsonRead::whole<std::uint64_t>(parsed("1.8446744073709552e19")));   // 2^64, one past the top
    EXPECT_FALSE(JsonRead::whole<std::int64_t>(parsed("9.223372036854775808e18")));  // 2^63
}

TEST(JsonRead, ReadsEachTypeOnlyFromItself)
{
    EXPECT_EQ(JsonRead::boolean(parsed("false")), false);
    EXPECT_FALSE(JsonRead::boolean(parsed("1")));
    EXPECT_FALSE(JsonRead::boolean(parsed("\"true\"")));
    EXPECT_EQ(JsonRead::number(parsed("2")), 2.0);
    EXPECT_FALSE(JsonRead::number(parsed("\"2\"")));
    EXPECT_EQ(JsonRead::text(parsed("\"a\"")), "a");
    EXPECT_FALSE(JsonRead::text(parsed("1")));
}

TEST(JsonRead, ReadsAListWholeOrNotAtAll)
{
    EXPECT_EQ(JsonRead::texts(parsed(R"(["a", "b"])")), (std::vector<std::string>{"a", "b"}));
    // An empty list is a successful read of no elements, distinct from the empty result of the
    // refusals below.
    EXPECT_EQ(JsonRead::texts(parsed("[]")), std::vector<std::string>{});
    EXPECT_FALSE(JsonRead::texts(parsed(R"(["a", 1])")));
    EXPECT_FALSE(JsonRead::texts(parsed(R"(["a", null])")));
    EXPECT_FALSE(JsonRead::texts(parsed(R"({"a": "b"})")));
}

TEST(JsonRead, TellsMissingAndNullMembersFromWrongOnes)
{
    const Json object = parsed(R"({"name": "x", "gone": null, "count": "3"})");
    EXPECT_EQ(JsonRead::requiredMember(object, "name", JsonRead::text), "x");
    EXPECT_FALSE(JsonRead::requiredMember(object, "gone", JsonRead::text));
    EXPECT_FALSE(JsonRead::requiredMember(parsed("[1]"), "name", JsonRead::text));

    // Starts filled, so that the null can be seen to clear it.
    std::optional<int> field = 5;
    EXPECT_TRUE(JsonRead::optionalMember(object, "gone", field, JsonRead::whole<int>));
    EXPECT_FALSE(field);
    EXPECT_TRUE(JsonRead::optionalMember(object, "missing", field, JsonRead::whole<int>));
    // The member is there but is the string "3", so this fails where null and missing succeed.
    EXPECT_FALSE(JsonRead::optionalMember(object, "count", field, JsonRead::whole<int>));
}

} // namespace
} // namespace quorvello
