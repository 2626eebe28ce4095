/*
 * Checks the quoting of shell words, the trimming of text and its splitting into lines. The
 * quoting is judged by its exact form and also by a real shell, which has to hand back the
 * original text.
 */
#include "core/Text.h"

#include "support/RunProgram.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(Text, ShellWordsReadBackAsTheyWere)
{
    struct Case {
        std::string text;
        std::string word;
    };
    // A single quote cannot stand inside single quotes, so it becomes '\'': close, escaped quote,
    // reopen. Unquoted, an empty word would vanish and ~ann could expand to a home directory.
    const Case cases[] = {
        {"/usr/bin/pmset", "/usr/bin/pmset"},
        {"/tmp/quorvello-root-Ab.12+x", "/tmp/quorvello-root-Ab.12+x"},
        {"/Users/ann/Library/Application Support", "'/Users/ann/Library/Application Support'"},
        {"It's $HOME; `id` \"x\" \\ *", "'It'\\''s $HOME; `id` \"x\" \\ *'"},
        {"", "''"},
        {"~ann", "'~ann'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::shellWord(c.text), c.word);
        const auto echoed = testing::runProgram({"/bin/sh", "-c", "printf '%s' " + Text::shellWord(c.text)});
        EXPECT_EQ(echoed.out, c.text);
        EXPECT_EQ(testing::runProgram({"/bin/sh", "-c", "printf '%s' " + Text::shellQuoted(c.text)}).out, c.text);
    }
}

TEST(Text, TrimmedOfBlanksAndLineEnds)
{
    EXPECT_EQ(Text::trimmed(" \t Bootstrap failed: 5\n\r\n"), "Bootstrap failed: 5");
    EXPECT_EQ(Text::trimmed(" \n "), "");
}

TEST(Text, LinesSplitAtLineFeedsOnly)
{
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(Text::lines(""), Lines{""});
    EXPECT_EQ(Text::lines("a"), Lines{"a"});
    // Three line feeds make four lines; the carriage return stays with its line.
    EXPECT_EQ(Text::lines("a\r\n\nb\n"), (Lines{"a\r", "", "b", ""}));
    EXPECT_EQ(Text::lines("\n"), (Lines{"", ""}));
}

} // namespace
} // namespace quorvello
