/*
 * Checks the handling of UTF-8 text: validity and repair, control characters, lowercasing, cutting
 * into the characters a user perceives, kinds of blanks, and percent encoding. Much of it turns on
 * the difference between bytes, code points and perceived characters, so the samples mix combining
 * marks, joined emoji, control characters and broken bytes. The functions that cut text hand back
 * views, so the text has to outlive the result.
 */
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
    // The literal is split because a hex escape would otherwise take the "b" as another digit.
    EXPECT_EQ(Utf8::repaired("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf8::repaired("Ид"), "Ид");
}

TEST(Utf8, EscapesOrRemovesEveryControlCharacterAndNothingElse)
{
    struct Case {
        std::string_view text;
        std::string_view escaped;
        std::string_view removed;
    };
    // Control characters are judged by code point and not by byte: U+009B takes two bytes in UTF-8
    // but is escaped as one \x9b. The backslash in the path is not escaped, so the escaped form
    // cannot always be turned back into the original.
    const Case cases[] = {
        {"tab\there\nnew\rline", "tab\\there\\nnew\\rline", "tabherenewline"},
        {"\x1b[31mred\x1b]0;title\x07", "\\x1b[31mred\\x1b]0;title\\x07", "[31mred]0;title"},
        {std::string_view("nul\0del\x7f", 8), "nul\\x00del\\x7f", "nuldel"},
        {"csi\u009b2J next\u0085", "csi\\x9b2J next\\x85", "csi2J next"},   // C1 controls, written in UTF-8
        {"\x9b" "2J", "\xEF\xBF\xBD" "2J", "\xEF\xBF\xBD" "2J"},         // a raw C1 byte is no UTF-8: replaced
        {"Ид · Café ● C:\\path \u00a0\u200b", "Ид · Café ● C:\\path \u00a0\u200b",
         "Ид · Café ● C:\\path \u00a0\u200b"},
    };
    for (const auto& [text, escaped, removed] : cases) {
        EXPECT_EQ(Utf8::controlsEscaped(text), escaped) << text;
        EXPECT_EQ(Utf8::withoutControls(text), removed) << text;
    }
}

TEST(Utf8, LowercasesAllOfUnicodeTheSameInEveryLocale)
{
    EXPECT_EQ(Utf8::lowercased("When Busy"), "when busy");
    EXPECT_EQ(Utf8::lowercased("ÄÖÜ ИД"), "äöü ид");
    // Three bytes shrink to one here, so the result can be shorter than the input.
    EXPECT_EQ(Utf8::lowercased("HOT\u212AEY"), "hotkey");   // the Kelvin sign lowercases to a plain k
    EXPECT_EQ(Utf8::lowercased(""), "");
}

TEST(Utf8, KeepsWholeUserPerceivedCharacters)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";   // one character, five code points
    // Two regional indicators, which count as one character only as a pair.
    const std::string flag = "\U0001F1E9\U0001F1EA";
    const std::string accented = "e\u0301\u0323";                                  // e with two combining marks
    const std::string text = family + flag + accented + "xy";
    // The text has five characters: family, flag, accented e, x and y. A limit beyond that gives
    // the whole text.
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

// ASCII text is cut without ICU: as ICU cuts it, which a character past ASCII at its end makes it do.
TEST(Utf8, CutsASCIITextAsICUDoes)
{
    for (const std::string ascii : {"a\r\nb", "\r\n\r\n", "\n\r", "x\r", "tab\there", "-7 e"}) {
        // Kept in a variable because the characters found are views into it. The added letter
        // forms a character of its own, which is removed again before comparing.
        const std::string beyond = ascii + "\u00E9";
        auto characters = Utf8::characters(beyond);
        ASSERT_FALSE(characters.empty());
        characters.pop_back();
        EXPECT_EQ(Utf8::characters(ascii), characters) << ascii;
    }
    EXPECT_EQ(Utf8::characters("a\r\nb"), (std::vector<std::string_view>{"a", "\r\n", "b"}));
    // A carriage return with its line feed is one character, so two characters are three bytes
    // here.
    EXPECT_EQ(Utf8::firstCharacters("\r\nab", 2), "\r\na");
}

TEST(Utf8, TellsBlanksLineBreaksAndInvisibleCharactersApart)
{
    // Blanks beyond ASCII go too, but only at the ends; the one between the letters stays.
    EXPECT_EQ(Utf8::withoutBlanksAtEnds(" \t\u00a0\u3000a b\u2009\t "), "a b");
    // Line breaks are no blanks here, and they also shield what lies behind them.
    EXPECT_EQ(Utf8::withoutBlanksAtEnds("\na\r\n"), "\na\r\n");
    EXPECT_EQ(Utf8::withoutBlanksAtEnds(" \u3000 "), "");

    for (const std::string_view blank : {" ", "\t", "\u00A0", "\u2003", "\u3000"})
        EXPECT_TRUE(Utf8::isBlank(blank)) << blank;
    // A line break, a blank carrying a mark, two blanks, a letter, a format character and a bad byte are no blank.
    for (const std::string_view other : {"\n", "\r", " \u0301", "  ", "x", "\uFEFF", "\xC2", ""})
        EXPECT_FALSE(Utf8::isBlank(other)) << other;

    EXPECT_TRUE(Utf8::onlyBlanksAndLineBreaks(""));
    EXPECT_TRUE(Utf8::onlyBlanksAndLineBreaks(" \t\r\n\v\f\u0085\u00A0\u2028\u2029"));
    for (const std::string_view text : {" {} ", " \xFF ", "\uFEFF"})
        EXPECT_FALSE(Utf8::onlyBlanksAndLineBreaks(text)) << text;

    for (const std::string_view text : {"\n", "\r\n", "\v", "\f", "\u0085", "\u2028x", "\u2029"})
        EXPECT_TRUE(Utf8::startsWithLineBreak(text)) << text;
    for (const std::string_view text : {"", "\t", " \n", "x\n"})
        EXPECT_FALSE(Utf8::startsWithLineBreak(text)) << text;

    // One such character anywhere is enough, even an invisible joiner between two letters.
    for (const std::string_view text : {"a\u200db", "\u202e", "\x7f", "\u0085", "\ufeff", "\U000E0001"})
        EXPECT_TRUE(Utf8::hasControlOrFormat(text)) << text;
    // The variation selector U+FE0F is invisible as well, but Unicode classes it as a mark and not
    // as a format character.
    for (const std::string_view text : {"", "Zoë 🙂", "\u00a0", "\ufe0f"})
        EXPECT_FALSE(Utf8::hasControlOrFormat(text)) << text;
}

TEST(Utf8, PercentEncodesAllButLettersMarksAndNumbers)
{
    // Stricter than the usual encoding of URLs, which leaves dot, underscore, hyphen and tilde
    // alone.
    EXPECT_EQ(Utf8::percentEncoded("https://relé.example:8443/a_b-c~d"),
              "https%3A%2F%2Frelé%2Eexample%3A8443%2Fa%5Fb%2Dc%7Ed");
    // The combining mark and the Arabic digit stay; the emoji is a symbol and is written as its
    // four bytes.
    EXPECT_EQ(Utf8::percentEncoded("e\u0301 ٣ 🙂"), "e\u0301%20٣%20%F0%9F%99%82");
    // A broken byte is encoded as it is, not replaced as repaired does.
    EXPECT_EQ(Utf8::percentEncoded("a\xff"), "a%FF");
}

} // namespace
} // namespace quorvello
