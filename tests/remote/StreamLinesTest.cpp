/*
 * Tests that a stream arriving in arbitrary pieces is cut into the same lines wherever the pieces
 * break, and that a line over the limit disappears whole without harming the lines after it.
 */
#include "remote/StreamLines.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quorvello {
namespace {

// The lines of a stream that arrives in these pieces and then ends, with lines of at most 8 bytes kept.
std::deque<std::string> linesOf(const std::vector<std::string>& pieces)
{
    StreamLines splitter(8);
    std::deque<std::string> lines;
    for (const std::string& piece : pieces)
        splitter.add(piece, lines);
    // Ending hands out a last line that never got its newline, so "a\nb" gives "a" and "b"; one
    // that is over the limit, such as nine bytes here, is dropped like any other.
    splitter.end(lines);
    return lines;
}

TEST(StreamLines, CutsPiecesIntoLinesAndDropsThoseOverTheLimit)
{
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::deque<std::string> lines;
    } cases[] = {
        {"one piece", {"a\nbb\n"}, {"a", "bb"}},
        {"a line across pieces", {"ab", "c", "d\ne\n"}, {"abcd", "e"}},
        {"CR LF", {"a\r\n", "\r\n"}, {"a", ""}},
        {"the last line without its end", {"a\nb"}, {"a", "b"}},
        {"exactly the limit", {"12345678\n"}, {"12345678"}},
        {"over the limit in one piece", {"123456789\nok\n"}, {"ok"}},
        {"over the limit across pieces", {"12345", "6789", "0123\nok\n"}, {"ok"}},
        {"an unended line over the limit", {"ok\n123456789"}, {"ok"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.pieces), c.lines) << c.name;
}

} // namespace
} // namespace quorvello
