#include "core/Utf8.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(Utf8, ValidatesAndRepairs)
{
    EXPECT_TRUE(Utf8::isValid("Ид-7 ✓ 🙂"));
    EXPECT_TRUE(Utf8::isValid(""));
    EXPECT_FALSE(Utf8::isValid("a\xff"));
    EXPECT_FALSE(Utf8::isValid("\xc3"));           // cut short
    EXPECT_FALSE(Utf8::isValid("\xed\xa0\x80"));   // a surrogate
    EXPECT_EQ(Utf8::repaired("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf8::repaired("Ид"), "Ид");
}

TEST(Utf8, LowercasesAllOfUnicodeTheSameInEveryLocale)
{
    EXPECT_EQ(Utf8::lowercased("When Busy"), "when busy");
    EXPECT_EQ(Utf8::lowercased("ÄÖÜ ИД"), "äöü ид");
    EXPECT_EQ(Utf8::lowercased("HOT\u212AEY"), "hotkey");   // the Kelvin sign lowercases to a plain k
    EXPECT_EQ(Utf8::lowercased(""), "");
}

TEST(Utf8, KeepsWholeUserPerceivedCharacters)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";   // one character, five code points
    const std::string flag = "\U0001F1E9\U0001F1EA";
    const std::string accented = "e\u0301\u0323";                                  // e with two combining marks
    const std::string text = family + flag + accented + "xy";
    EXPECT_EQ(Utf8::firstCharacters(text, 1), family);
    EXPECT_EQ(Utf8::firstCharacters(text, 3), family + flag + accented);
    EXPECT_EQ(Utf8::firstCharacters(text, 4), family + flag + accented + "x");
    EXPECT_EQ(Utf8::firstCharacters(text, 5), text);
    EXPECT_EQ(Utf8::firstCharacters(text, 64), text);
    EXPECT_EQ(Utf8::firstCharacters(text, 0), "");
    EXPECT_EQ(Utf8::firstCharacters("", 3), "");

    EXPECT_EQ(Utf8::characters(text), (std::vector<std::string_view>{family, flag, accented, "x", "y"}));
    EXPECT_EQ(Utf8::characters("Ид-7"), (std::vector<std::string_view>{"И", "д", "-", "7"}));
    EXPECT_TRUE(Utf8::characters("").empty());
}

} // namespace
} // namespace quorvello
