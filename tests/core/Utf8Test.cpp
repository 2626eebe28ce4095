#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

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

TEST(Utf8, EscapesEveryControlCharacterAndNothingElse)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"tab\there\nnew\rline", "tab\\there\\nnew\\rline"},
        {"\x1b[31mred\x1b]0;title\x07", "\\x1b[31mred\\x1b]0;title\\x07"},
        {std::string_view("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"csi\u009b2J next\u0085", "csi\\x9b2J next\\x85"},   // C1 controls, written in UTF-8
        {"\x9b" "2J", "\xEF\xBF\xBD" "2J"},                     // a raw C1 byte is no UTF-8: replaced
        {"Ид · Café ● C:\\path \u00a0\u200b", "Ид · Café ● C:\\path \u00a0\u200b"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(Utf8::controlsEscaped(text), shown) << text;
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

TEST(Utf8, TellsSpacesAndBlankTexts)
{
    for (std::string_view space : {" ", "\t", "\u00A0", "\u2003", "\u3000"})
        EXPECT_TRUE(Utf8::isSpace(space)) << space;
    // Line ends, a space carrying a mark, two spaces, a letter, a format character and bad bytes are not a space.
    for (std::string_view other : {"\n", "\r", " \u0301", "  ", "x", "\uFEFF", "\xC2", ""})
        EXPECT_FALSE(Utf8::isSpace(other)) << other;

    EXPECT_TRUE(Utf8::isBlank(""));
    EXPECT_TRUE(Utf8::isBlank(" \t\r\n\v\f\u0085\u00A0\u2028\u2029"));
    EXPECT_FALSE(Utf8::isBlank(" {} "));
    EXPECT_FALSE(Utf8::isBlank(" \xFF "));
    EXPECT_FALSE(Utf8::isBlank("\uFEFF"));
}

} // namespace
} // namespace quorvello
