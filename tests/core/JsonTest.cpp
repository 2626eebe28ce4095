#include "core/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvello {
namespace {

TEST(JsonText, WritesKeysSortedInBothForms)
{
    Json value = {{"zeta", 1}, {"alpha", Json::array({true, "x"})}, {"mid", {{"b", 2}, {"a", 1.5}}}};
    EXPECT_EQ(JsonText::compact(value), R"({"alpha":[true,"x"],"mid":{"a":1.5,"b":2},"zeta":1})");
    EXPECT_EQ(JsonText::pretty(Json{{"b", 1}, {"a", "x"}}), "{\n  \"a\": \"x\",\n  \"b\": 1\n}");
}

TEST(JsonText, ReplacesInvalidUtf8InsteadOfThrowing)
{
    Json value = {{"name", std::string("ab\xff" "c")}};
    EXPECT_EQ(JsonText::compact(value), "{\"name\":\"ab\xEF\xBF\xBD" "c\"}");
}

TEST(JsonText, ParsesOrSaysNothing)
{
    EXPECT_EQ(JsonText::parse(R"({"a": [1, 2]})"), (Json{{"a", {1, 2}}}));
    EXPECT_FALSE(JsonText::parse("{\"a\": "));
    EXPECT_FALSE(JsonText::parse(""));
    // A NUL byte is in no JSON text, also where what comes before it would be one.
    for (const std::string_view withNul : {std::string_view("{}\0{\"a\":1}", 10), std::string_view("{}\0", 3),
                                           std::string_view("{\"a\":\"\0\"}", 9)})
        EXPECT_FALSE(JsonText::parse(withNul)) << withNul.size();
}

// Arrays and objects `depth` deep, with `inside` at the bottom.
std::string nested(int depth, const std::string& inside = "1")
{
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += level % 2 == 0 ? R"({"a":)" : "[";
    text += inside;
    for (int level = depth - 1; level >= 0; --level)
        text += level % 2 == 0 ? "}" : "]";
    return text;
}

TEST(JsonText, RefusesNestingDeeperThanTheLimit)
{
    EXPECT_TRUE(JsonText::parse(nested(JsonText::deepestNesting)));
    EXPECT_FALSE(JsonText::parse(nested(JsonText::deepestNesting + 1)));
    EXPECT_FALSE(JsonText::parse(nested(80'000))) << "would exhaust the stack when copied";
    // Brackets in a string nest nothing, also after an escaped quote in it.
    EXPECT_TRUE(JsonText::parse(nested(JsonText::deepestNesting, R"("[[{{\"[[{{")")));
}

TEST(JsonText, FindsNonFiniteNumbersAnywhere)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(JsonText::hasNonFinite(Json{{"a", 1.5}, {"b", {1, 2}}}));
    EXPECT_TRUE(JsonText::hasNonFinite(Json{{"a", {{"b", Json::array({1.0, inf})}}}}));
    EXPECT_TRUE(JsonText::hasNonFinite(Json(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
} // namespace quorvello
