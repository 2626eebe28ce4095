/*
 * Edits JSON texts through JsonInPlace::edit and compares the outcome byte by byte, because
 * whatever a change leaves alone has to keep its spelling and spacing. Apart from the refusals,
 * the checks parse a text, change the parsed value and hand the old text with the new value to
 * edit. Fixed cases state the expected text. The round trips edit a second time towards the
 * original value, pass on the `replaced` of the first edit and expect the starting text again;
 * RandomJsonText supplies the texts and places() the spots to change for the widest of them.
 */
#include "agents/JsonInPlace.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

namespace quorvello {
namespace {

// The value of a text as the editor reads it: a blank text holds the empty object.
Json valueOf(std::string_view text)
{
    // Json::parse throws on text that is no JSON, so RefusesWhatIsNoJson has to call edit
    // directly. Of a key written twice, the parsed object keeps the last value.
    return Utf8::onlyBlanksAndLineBreaks(text) ? Json::object() : Json::parse(text);
}

// The text edited so that it holds what `change` makes of its value.
std::optional<JsonInPlace::Edited> editedBy(std::string_view text, const std::function<void(Json&)>& change)
{
    Json value = valueOf(text);
    change(value);
    return JsonInPlace::edit(text, value);
}

std::optional<std::string> edited(std::string_view text, const std::function<void(Json&)>& change)
{
    const auto edit = editedBy(text, change);
    // The replaced texts are dropped here, so a test that edits back has to use editedBy.
    return edit ? std::optional(edit->text) : std::nullopt;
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
             // The parsed object holds only the last "mode", "acceptEdits", so the second spelling
             // is rewritten and the first keeps "plan".
             v["mode"] = "default";
         },
         "{\n  \"big\": 12345678901234567890123,\n  \"small\": 1.50e3,\n  \"name\": \"caf\\u00e9 \\/ x\",\n"
         "  \"mode\": \"plan\",\n  \"permissions\": {\"allow\": [], \"defaultMode\": \"bypassPermissions\"},\n"
         "  \"mode\": \"default\"\n}"},
        {"members added after the last, with the file's tabs, line ends and missing last line end",
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {\r\n\t\t\"c\": true\r\n\t}\r\n}",
         [](Json& v) {
             // The new array is laid out like its surroundings: "d" stands at two tabs, its
             // elements at three, with CRLF between the lines.
             v["b"]["d"] = Json::array({1, 2});
             v["z"] = {{"y", "x"}};
         },
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {\r\n\t\t\"c\": true,\r\n\t\t\"d\": [\r\n\t\t\t1,\r\n\t\t\t2\r\n\t\t]\r\n\t},"
         "\r\n\t\"z\": {\r\n\t\t\"y\": \"x\"\r\n\t}\r\n}"},
        {"an empty object filled", "{}", [](Json& v) { v["a"] = 1; }, "{\n  \"a\": 1\n}"},
        {"a file on one line", "{\"a\":[1,2],\"b\":{}}",
         [](Json& v) {
             // With no blanks or line breaks in the text, additions get none either: [1,2] becomes
             // [1,2,3] and {} becomes {"c":{"d":4}}.
             v["a"].push_back(3);
             v["b"]["c"] = {{"d", 4}};
         },
         "{\"a\":[1,2,3],\"b\":{\"c\":{\"d\":4}}}"},
        {"every member of a key written twice goes", "{\"a\": 1, \"b\": 2, \"a\": 3}", [](Json& v) { v.erase("a"); },
         "{\"b\": 2}"},
        {"the first and the last member go", "{\n    \"a\": 1,\n    \"b\": 2,\n    \"c\": 3\n}\n",
         [](Json& v) {
             v.erase("a");
             // Removing the last member must also take the comma after "b", or the result would no
             // longer be JSON.
             v.erase("c");
         },
         "{\n    \"b\": 2\n}\n"},
        {"an element edited inside a group, another removed, one appended",
         "[\n  {\"hooks\": [{\"command\": \"theirs\"}, {\"command\": \"ours\"}]},\n  {\"command\": \"ours\"},\n"
         "  7\n]",
         [](Json& v) {
             v[0]["hooks"].erase(1);
             // From here on 7 stands at index 1 instead of 2, so the expected text has it directly
             // after the edited group and before the appended element.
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
        // A refused edit yields nullopt, which equals no string, so it fails the case without
        // anything being dereferenced.
        EXPECT_EQ(edited(each.text, each.change), each.expected);
    }
}

TEST(JsonInPlace, TakingAnAdditionAwayGivesTheTextBack)
{
    const auto add = [](Json& v) {
        // operator[] creates what is missing and push_back turns a null into an array, so the same
        // change works on {} and on texts that already hold these keys.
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
        const auto added = editedBy(text, add);
        ASSERT_TRUE(added);
        const Json original = Json::parse(text, nullptr, true, false);
        EXPECT_EQ(JsonInPlace::edit(added->text, original, added->replaced)->text, text);
    }
}

// JSON texts of random shape and spacing: objects and arrays nested a few levels (empty ones too, with or without
// blanks inside), numbers, texts, true, false and null, with blanks, tabs and line ends (LF or CRLF) wherever JSON
// lets them stand, keys written twice now and then. The same seed gives the same texts.
class RandomJsonText {
public:
    explicit RandomJsonText(unsigned seed) : random_(seed) {}

    std::string text()
    {
        lineEnd_ = chance(4) ? "\r\n" : "\n";
        // One text in forty, on average, holds no JSON value, just what space() gives, to reach
        // the blank-text case.
        if (chance(40))
            return space();
        return space() + container(0) + space();
    }

private:
    bool chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(random_) == 1; }
    template <typename T>
    const T& pick(std::initializer_list<T> choices)
    {
        // The reference points into the caller's braced list, which lives only until the end of
        // the calling full expression, so callers copy the chosen view at once. The list must not
        // be empty, as size() - 1 would wrap around.
        return choices.begin()[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random_)];
    }

    std::string space()
    {
        // The empty string stands three times among the ten shapes, so about three gaps in ten
        // hold nothing.
        const std::string_view shape =
            pick<std::string_view>({"", "", "", " ", "  ", "\t", "\n", "\n  ", "\n\t\t", " \n    "});
        std::string spaced;
        // Each \n of a shape becomes the line end chosen in text(), so one text never mixes LF and
        // CRLF.
        for (const char c : shape)
            spaced += c == '\n' ? lineEnd_ : std::string(1, c);
        return spaced;
    }

    std::string scalar()
    {
        return std::string(pick<std::string_view>(
            {"0", "-1", "42", "1.5", "-0.0", "1e3", "2.50E-2", "true", "false", "null", "\"\"", "\"plan\"",
             "\"caf\\u00e9 \\/ \\\"q\\\"\"", "\"Bash(ls:*)\""}));
    }

    // Each nested container adds one to the depth and a value at depth 3 is a scalar, so at most
    // four containers stand inside each other and the recursion ends.
    std::string value(int depth) { return depth < 3 && chance(3) ? container(depth + 1) : scalar(); }

    std::string container(int depth)
    {
        // The outermost value is an object whatever the draw says. The erase in the round-trip
        // test relies on it: for the root it gets an empty key, which std::stoul would reject.
        const bool object = chance(2) || depth == 0;
        const int count = std::uniform_int_distribution<int>(0, 4)(random_);
        std::string text(1, object ? '{' : '[');
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ',';
            text += space();
            if (object)
                text += "\"" + std::string(pick<std::string_view>({"a", "b", "mode", "hooks", "Stop", "a"})) + "\""
                    + space() + ':' + space();
            text += value(depth) + space();
        }
        // Without members the loop writes no blanks, so this is what can give { } and [ ] beside
        // {} and [].
        if (count == 0 && chance(2))
            text += space();
        return text + (object ? '}' : ']');
    }

    std::mt19937 random_;
    std::string lineEnd_;
};

// Where the values of a value are, its own included.
void places(const Json& value, const Json::json_pointer& at, std::vector<Json::json_pointer>& found)
{
    // A value's own pointer comes before those of its parts, so the list begins with the root's
    // empty pointer and is never empty.
    found.push_back(at);
    if (value.is_object())
        for (const auto& [key, member] : value.items())
            places(member, at / key, found);
    else if (value.is_array())
        for (std::size_t i = 0; i < value.size(); ++i)
            places(value[i], at / i, found);
}

// One change at any place of any text: a member added to an object or an element appended to an array, the value
// replaced by another, or taken out of its object or array. The edit back, given the texts that the change replaced,
// gives the text back byte for byte: blanks around and inside empty objects and lists, the spelling of numbers and
// texts, a blank text.
TEST(JsonInPlace, AnEditBackGivesAnyTextBack)
{
    RandomJsonText texts(20240611);
    const Json others[] = {true, "bypassPermissions", Json::object({{"defaultMode", "plan"}}),
                           Json::array({{{"hooks", Json::array({{{"command", "ours"}}})}}}), 7};
    // Each change gets the container of the place, the place itself, its key or index as text, and
    // the value to put in. For the root, container and place are the same value and the key is
    // empty.
    const std::function<void(Json&, Json&, const std::string&, const Json&)> changes[] = {
        [](Json&, Json& place, const std::string&, const Json& other) {
            if (place.is_object())
                place["quorvello"] = other;
            else if (place.is_array())
                place.push_back(other);
        },
        [](Json&, Json& place, const std::string&, const Json& other) { place = other; },
        [](Json& container, Json&, const std::string& key, const Json&) {
            if (container.is_object())
                container.erase(key);
            else if (container.is_array())
                container.erase(std::stoul(key));
        },
    };
    for (int n = 0; n < 400; ++n) {
        const std::string text = texts.text();
        const Json original = valueOf(text);
        std::vector<Json::json_pointer> found;
        places(original, Json::json_pointer(), found);
        for (const auto& at : found) {
            for (const auto& change : changes) {
                Json changed = original;
                // One value serves a whole text: with n = 3 and four places, (3 + 4) % 5 = 2 picks
                // {"defaultMode": "plan"}.
                const Json& other = others[(n + found.size()) % std::size(others)];
                // null stands in for a value equal to the one already there, since putting true
                // over true would change nothing.
                change(at.empty() ? changed : changed[at.parent_pointer()], changed[at], at.empty() ? "" : at.back(),
                       other == original[at] ? Json(nullptr) : other);
                // Adding to a scalar and erasing the root's empty key change nothing, so there is
                // no edit to undo.
                if (changed == original)
                    continue;
                const auto edit = JsonInPlace::edit(text, changed);
                ASSERT_TRUE(edit) << text << " at " << at.to_string();
                // The original value alone doesn't say whether a number was written 1e3 or an
                // empty object { }, so the second edit also gets the texts that the first one
                // replaced.
                const auto back = JsonInPlace::edit(edit->text, original, edit->replaced);
                ASSERT_TRUE(back) << text << " at " << at.to_string();
                ASSERT_EQ(back->text, text) << "changed at " << at.to_string() << ": " << edit->text;
            }
        }
    }
}

TEST(JsonInPlace, RefusesWhatIsNoJson)
{
    EXPECT_EQ(JsonInPlace::edit("{\"a\": 1,}", Json::object()), std::nullopt);
    EXPECT_EQ(JsonInPlace::edit("{\"a\": nan}", Json::object()), std::nullopt);
    // nlohmann::json writes NaN as null, and NaN doesn't even equal itself, so no edited text
    // could give the asked value back.
    EXPECT_EQ(JsonInPlace::edit("{}", Json::object({{"a", std::nan("")}})), std::nullopt) << "does not read back";
}

} // namespace
} // namespace quorvello
