#include "agents/JsonInPlace.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quorvello {
namespace {

// The text edited so that it holds what `change` makes of its value.
std::optional<std::string> edited(std::string_view text, const std::function<void(Json&)>& change)
{
    Json value = Utf8::onlyBlanksAndLineBreaks(text) ? Json::object() : Json::parse(text);
    change(value);
    return JsonInPlace::edit(text, value);
}

struct Case {
    const char* name;
    std::string text;
    std::function<void(Json&)> change;
    std::string expected;
};

TEST(JsonInPlace, OnlyTheChangedMembersAreRewritten)
{
    const std::vector<Case> cases = {
        {"a nested value, beside numbers, escapes and a key written twice",
         "{\n  \"big\": 12345678901234567890123,\n  \"small\": 1.50e3,\n  \"name\": \"caf\\u00e9 \\/ x\",\n"
         "  \"mode\": \"plan\",\n  \"permissions\": {\"allow\": [], \"defaultMode\": \"plan\"},\n"
         "  \"mode\": \"acceptEdits\"\n}",
         [](Json& v) {
             v["permissions"]["defaultMode"] = "bypassPermissions";
             v["mode"] = "default";
         },
         "{\n  \"big\": 12345678901234567890123,\n  \"small\": 1.50e3,\n  \"name\": \"caf\\u00e9 \\/ x\",\n"
         "  \"mode\": \"plan\",\n  \"permissions\": {\"allow\": [], \"defaultMode\": \"bypassPermissions\"},\n"
         "  \"mode\": \"default\"\n}"},
        {"members added after the last, with the file's tabs, line ends and missing last line end",
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {\r\n\t\t\"c\": true\r\n\t}\r\n}",
         [](Json& v) {
             v["b"]["d"] = Json::array({1, 2});
             v["z"] = {{"y", "x"}};
         },
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {\r\n\t\t\"c\": true,\r\n\t\t\"d\": [\r\n\t\t\t1,\r\n\t\t\t2\r\n\t\t]\r\n\t},"
         "\r\n\t\"z\": {\r\n\t\t\"y\": \"x\"\r\n\t}\r\n}"},
        {"an empty object filled", "{}", [](Json& v) { v["a"] = 1; }, "{\n  \"a\": 1\n}"},
        {"a file on one line", "{\"a\":[1,2],\"b\":{}}",
         [](Json& v) {
             v["a"].push_back(3);
             v["b"]["c"] = {{"d", 4}};
         },
         "{\"a\":[1,2,3],\"b\":{\"c\":{\"d\":4}}}"},
        {"every member of a key written twice goes", "{\"a\": 1, \"b\": 2, \"a\": 3}", [](Json& v) { v.erase("a"); },
         "{\"b\": 2}"},
        {"the first and the last member go", "{\n    \"a\": 1,\n    \"b\": 2,\n    \"c\": 3\n}\n",
         [](Json& v) {
             v.erase("a");
             v.erase("c");
         },
         "{\n    \"b\": 2\n}\n"},
        {"an element edited inside a group, another removed, one appended",
         "[\n  {\"hooks\": [{\"command\": \"theirs\"}, {\"command\": \"ours\"}]},\n  {\"command\": \"ours\"},\n"
         "  7\n]",
         [](Json& v) {
             v[0]["hooks"].erase(1);
             v.erase(1);
             v.push_back({{"command", "new"}});
         },
         "[\n  {\"hooks\": [{\"command\": \"theirs\"}]},\n  7,\n  {\n    \"command\": \"new\"\n  }\n]"},
        {"a value of another kind", "{\n  \"permissions\": \"all\"\n}",
         [](Json& v) { v["permissions"] = {{"defaultMode", "plan"}}; },
         "{\n  \"permissions\": {\n    \"defaultMode\": \"plan\"\n  }\n}"},
        {"a blank file", " \n", [](Json& v) { v = {{"a", 1}}; }, "{\n  \"a\": 1\n}"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(edited(each.text, each.change), each.expected);
    }
}

TEST(JsonInPlace, TakingAnAdditionAwayGivesTheTextBack)
{
    const auto add = [](Json& v) {
        v["permissions"]["defaultMode"] = "bypassPermissions";
        v["zz"] = true;
        v["list"].push_back({{"hooks", Json::array({{{"command", "ours"}}})}});
    };
    for (const std::string text : {
             "{}",
             "{\"list\": []}",
             "{\n  \"permissions\": {\n    \"allow\": [\"Bash\"]\n  },\n  \"list\": [\n    {\"a\": 1}\n  ]\n}\n",
             "\xEF\xBB\xBF{\"list\":[{\"a\":-0.0E-0}],\"permissions\":{}}",
             "{\r\n\t\"list\": [\r\n\t\t1,\r\n\t\t2\r\n\t],\r\n\t\"x\": \"\\u0041\"\r\n}",
         }) {
        SCOPED_TRACE(text);
        const auto added = edited(text, add);
        ASSERT_TRUE(added);
        const Json original = Json::parse(text, nullptr, true, false);
        EXPECT_EQ(JsonInPlace::edit(*added, original), text);
    }
}

TEST(JsonInPlace, RefusesWhatIsNoJson)
{
    EXPECT_EQ(JsonInPlace::edit("{\"a\": 1,}", Json::object()), std::nullopt);
    EXPECT_EQ(JsonInPlace::edit("{\"a\": nan}", Json::object()), std::nullopt);
    EXPECT_EQ(JsonInPlace::edit("{}", Json::object({{"a", std::nan("")}})), std::nullopt) << "does not read back";
}

} // namespace
} // namespace quorvello
