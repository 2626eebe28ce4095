/*
 * Checks what Wire writes and which ids it takes: a JSON value in its pretty and its compact form,
 * the strings that pass as an id, and the place of the reply file for an id. The first three tests
 * work on values in memory alone. The last one works under a TempHome and looks at the reply
 * folder through stat.
 */
#include "commands/Wire.h"

#include "support/Repeated.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace quorvello {
namespace {

using testing::repeated;
using testing::TempHome;

TEST(Wire, JsonIsPrettyWithSortedKeysOrAnEmptyObject)
{
    Json value = Json::object();
    value["b"] = {{"z", true}, {"y", nullptr}};
    value["a"] = 1.5;
    EXPECT_EQ(Wire::json(value), "{\n  \"a\": 1.5,\n  \"b\": {\n    \"y\": null,\n    \"z\": true\n  }\n}");
    EXPECT_EQ(Wire::compact(value), R"({"a":1.5,"b":{"y":null,"z":true}})");
    EXPECT_EQ(Wire::json(Json::array({1, 2})), "[\n  1,\n  2\n]");

    const double infinity = std::numeric_limits<double>::infinity();
    // Text, a number and null are neither object nor array, and JSON has no way to write infinity
    // or NaN. One such number inside turns the whole value into {}, not just its own entry.
    for (const Json& unwritable : {Json("text"), Json(42), Json(nullptr), Json{{"watts", infinity}},
                                   Json::array({1, std::nan("")}), Json::object()}) {
        EXPECT_EQ(Wire::json(unwritable), "{}") << unwritable;
        EXPECT_EQ(Wire::compact(unwritable), "{}") << unwritable;
    }
}

TEST(Wire, TextThatIsNotUtf8IsReplacedNotThrown)
{
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and the E of Editor is one.
    const Json reply = {{"ok", true}, {"name", "Zed\xff" "Editor"}};
    std::string text;
    ASSERT_NO_THROW(text = Wire::json(reply));
    EXPECT_EQ(JsonText::parse(text)->at("name"), "Zed\uFFFDEditor");
}

TEST(Wire, IdentifiersAreOneTo64LettersNumbersOrHyphens)
{
    // Length counts characters, not bytes: 64 times я is 128 bytes of UTF-8 and passes, while 65
    // times a fails.
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"Ид-7", true},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {repeated("a", 64), true},
        {repeated("я", 64), true},
        {repeated("e\u0301", 64), true},   // a letter with its combining mark is one character
        {"\u0663\u0664-x", true},        // Arabic-Indic digits
        {"\u2167", true},                // a Roman numeral
        {"-", true},
        {repeated("a", 65), false},
        {"", false},
        {"a_b", false},
        {"a.b", false},
        {"../x", false},
        {"a/b", false},
        {"a b", false},
        {"a\nb", false},
        {"\u0301a", false},   // a mark on its own
        {"\U0001F642", false},
        {"a\xff", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Wire::isValidId(c.id), c.valid) << c.id;
}

TEST(Wire, ReplyFolderIsPrivateAndMadeAgainWhenMissing)
{
    TempHome home;
    const auto folder = Wire::replyDir();
    EXPECT_EQ(folder, home.path() / "Library/Application Support/Quorvello/replies");
    // With the folder gone, the stat below succeeds only if replyFile() made it again.
    std::filesystem::remove(folder);
    EXPECT_EQ(Wire::replyFile("Ид-7"), folder / "Ид-7.json");
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type but keeps setuid, setgid and sticky, so none of these may be
    // set either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

} // namespace
} // namespace quorvello
