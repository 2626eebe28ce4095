// The TOML check built with the undefined-behaviour sanitizer, which ends the test at the first undefined behaviour
// it meets: none of these texts may lead the parser to any.
#include "agents/TomlCheck.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(TomlSanitized, TextsThatWouldLeadTheParserAstrayNeverReachIt)
{
    // Non-ASCII letters stand here outside strings and comments, or in a multi-line string after a
    // backslash, with or without white space or a line end between. Behind a sign or 0x a quote
    // starts no string, so it gives the letter no cover. The others hold a control character or an
    // unclosed bracket in a table header.
    const std::string_view refused[] = {
        "caf\xC3\xA9 = 1",
        "[caf\xC3\xA9]\n",
        "[\x01]\n",
        "[[ \x7F]]\n",
        "[\n",
        "x = \xC3\xA9\n",
        "x = 1 \xC3\xA9\n",
        "x = \"a\"\xCC\x81\n",
        "x = [\"a\", \xC3\xA9]\n",
        "x = +'\xC3\xA9'\n",
        "x = 0x['e\xE3\x80\x81\n",
        "x = \"\"\"\\\xC3\xA9\"\"\"\n",
        "x = \"\"\"a \\\n  \xC3\xA9\"\"\"\n",
        "x = \"\"\"a \\  \xC3\xA9\n\"\"\"\n",
    };
    for (const std::string_view text : refused) {
        SCOPED_TRACE(text);
        // Both calls must agree on a refused text: no document from one, something to report from
        // the other.
        EXPECT_EQ(TomlCheck::parse(text), std::nullopt);
        EXPECT_TRUE(TomlCheck::problem(text));
    }
}

TEST(TomlSanitized, LettersInStringsAndCommentsAreRead)
{
    const auto document = TomlCheck::parse("\xEF\xBB\xBF# caf\xC3\xA9\n"
                                           "name = \"Jos\xC3\xA9\" # \xC3\xA9\n"
                                           "list = ['\xC3\xBC', \"\"\"\n\xC3\xB1\"\"\", '''\n\xC3\xB1''']\n"
                                           "inline = { \"k\xC3\xA9\" = 1, a.\"\xC3\xA9\" = 2 }\n"
                                           "[projects.\"/home/jos\xC3\xA9\"]\n"
                                           "trust_level = \"trusted\"\n");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->at_path("name").value<std::string>(), "Jos\xC3\xA9");
    // The dotted key in the inline table makes a table "a" of its own inside it, with the quoted
    // letter as its one key.
    EXPECT_EQ(document->at_path("inline.a").as_table()->size(), 1u);
    EXPECT_TRUE(document->at_path("projects").as_table()->contains("/home/jos\xC3\xA9"));
}

} // namespace
} // namespace quorvello
