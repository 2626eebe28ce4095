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
